// zqdesk: see tools/zqdesk/desk.h and the README's "zqdesk" section.
#include "tools/zqdesk/desk.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return zq::desk::run(app.arguments().mid(1), QProcessEnvironment::systemEnvironment(), out, err);
}
