// The main of widget tests: a QApplication on the offscreen platform (tests/support/widget_test_main.h).
#include "tests/support/widget_test_main.h"

#include <QApplication>

int main(int argc, char **argv) { return zq::test::runWidgetTests<QApplication>(argc, argv); }
