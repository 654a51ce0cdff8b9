#pragma once
// zqdata import-dishes: a dish list from a CSV file into an account set, through a running server
// and the same checks and single write as the item list's "导入" (DishImport).
//
//   zqdata import-dishes FILE.csv --account NO [--host H[:PORT]] [--port P] [--user CODE]
//                        [--dry-run] [--skip-refused]
//
// The password of --user (default SYS) is read from ZQ_PASSWORD, never from the command line.
// Every refused row is printed with its line and reason. Nothing is written when a row is refused,
// unless --skip-refused imports the others; --dry-run only checks. Exit status: 0 imported (or,
// with --dry-run, every row importable), 1 an error, 2 rows refused.
#include <QProcessEnvironment>
#include <QStringList>
#include <QTextStream>

namespace zq::zqdata {

int importDishes(const QStringList &args, const QProcessEnvironment &environment, QTextStream &out, QTextStream &err);

}  // namespace zq::zqdata
