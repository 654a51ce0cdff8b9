#pragma once
// A synthetic account set of a busy restaurant for the benchmarks: rooms, tables, dishes in a
// two-level type tree, members, and a year of bills with a fixed number of lines.
#include <QString>

namespace zq::bench {

struct DataShape {
    int rooms = 10;
    int tablesPerRoom = 20;
    int itemTypes = 12;  // 4 top-level types, the rest below them
    int items = 300;
    int members = 1000;
    int billLines = 100000;
    int linesPerBill = 5;
    unsigned seed = 20261216;
};

// Creates the account-set database at `path` (schema and template rows, then the data), in place
// of any database there.
// Returns false with a message when anything fails.
bool createBenchDatabase(const QString &path, const DataShape &shape, QString *error);

}  // namespace zq::bench
