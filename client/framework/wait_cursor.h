#pragma once
// The hourglass for the length of a step that talks to the server or builds a window, back to
// normal however the step ends (a failure included).
//
//   { WaitCursor wait; dataSet.open(); }
#include <QApplication>

namespace zq::client {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

}  // namespace zq::client
