#pragma once
// The desktop service of the program: web pages open in the user's default browser.
#include "client/session/desktop_services.h"

namespace zq::client {

class QtDesktopServices final : public DesktopServices {
public:
    bool openUrl(const QString &url) override;
};

}  // namespace zq::client
