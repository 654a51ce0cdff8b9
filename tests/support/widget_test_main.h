#pragma once
// The main of widget tests, for any application class: an `Application` (a QApplication or the
// program's own) on the offscreen platform unless the environment asks for another, so windows
// are created, laid out and driven without a display.
//
//   int main(int argc, char **argv) { return zq::test::runWidgetTests<SafeApplication>(argc, argv); }
#include "tests/support/trust_every_server.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace zq::test {

template <class Application>
int runWidgetTests(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argc, argv);
    trustEveryServer();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace zq::test
