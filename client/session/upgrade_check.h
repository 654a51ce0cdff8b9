#pragma once
// The account-set chooser runs the upgrade check each time its OK is pressed. The check lives
// behind this interface so the start-up windows do not depend on how an upgrade is fetched and
// verified, and tests can put in a check that reports what they need.
class QWidget;

namespace zq::client {

enum class UpgradeOutcome {
    NoUpgrade,  // nothing newer, declined, or the download did not verify: the session goes on
    Installed,  // a verified program replaced this one and was started: this run must end
};

class UpgradeCheck {
public:
    virtual ~UpgradeCheck() = default;
    // Looks for a newer version of this product on the server, offers it and, when the user
    // accepts, downloads, verifies and installs it.
    virtual UpgradeOutcome run(QWidget *parent) = 0;
};

}  // namespace zq::client
