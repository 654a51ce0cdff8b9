#pragma once
// What the client asks of the desktop besides windows: opening a web page in the user's browser.
// Behind an interface so tests never start a browser and can see what would have been opened.
#include <QString>
#include <QStringList>

namespace zq::client {

class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    virtual bool openUrl(const QString &url) = 0;
};

// Records the addresses instead of opening them.
class RecordingDesktopServices final : public DesktopServices {
public:
    bool openUrl(const QString &url) override
    {
        m_opened.append(url);
        return true;
    }
    const QStringList &opened() const { return m_opened; }

private:
    QStringList m_opened;
};

}  // namespace zq::client
