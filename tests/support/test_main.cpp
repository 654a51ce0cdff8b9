// The main of test programs that start servers or processes: Qt's networking and QProcess
// want an application object on the main thread.
#include "tests/support/trust_every_server.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    zq::test::trustEveryServer();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
