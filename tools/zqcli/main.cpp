// zqcli: see tools/zqcli/cli.h and the README's "zqcli" section.
#include "tools/zqcli/cli.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return zq::cli::run(app.arguments().mid(1), QProcessEnvironment::systemEnvironment(), out, err);
}
