#pragma once
// The open-window list: each window that is shown or activated names itself here, and a tab strip
// (when one is attached) keeps one tab per open window, so the user can switch between them.
//
// This program attaches no tab strip (its windows are modal), so registering has no visible
// effect. Windows register all the same: a main window that does attach a strip gets its tabs.
#include <QString>
#include <QStringList>

namespace zq::client {

// What the list needs of a tab strip; the widget layer implements it.
class WindowTabStrip {
public:
    virtual ~WindowTabStrip() = default;
    virtual QStringList tabTexts() const = 0;
    virtual void addTab(const QString &text) = 0;
    virtual void selectTab(const QString &text) = 0;
    virtual void removeTab(const QString &text) = 0;
};

class TShowMDIWindowObj {
public:
    // The strip must outlive the list, or be detached (nullptr) before it goes.
    void attachTabStrip(WindowTabStrip *strip) { m_strip = strip; }
    WindowTabStrip *tabStrip() const { return m_strip; }

    // On show and on activation: the window's tab is added once and selected.
    void windowShown(const QString &caption);
    // On close: the window's tab goes.
    void windowClosed(const QString &caption);

    // The tab text of a window: its caption followed by three blanks.
    static QString tabText(const QString &caption);

private:
    WindowTabStrip *m_strip = nullptr;
};

}  // namespace zq::client
