#pragma once
// The Jet functions (Format, DateAdd, Mid, Val, CInt, Round, ...) as SQLite functions,
// under the names the SQLite printer of the translator emits. Registered on every
// connection the server opens.
struct sqlite3;

namespace zq::sql {

// Returns an SQLite result code; SQLITE_OK on success.
int registerJetFunctions(sqlite3 *db);

}  // namespace zq::sql
