# The database seam: outside server/db and the SQLite dialect's own files (its printer and the Jet
# functions) no source speaks SQLite: no sqlite3 header or call, no SQLite-only SQL. Fails with the
# places that do. Run by ctest as: cmake -DROOT=<source tree> -P database_seam.cmake
set(words "sqlite3" "sqlite_schema" "sqlite_master" "PRAGMA " "COLLATE NOCASE" "COLLATE BINARY" "RETURNING rowid"
          "DEFAULT VALUES" "last_insert_rowid" "wal_checkpoint")
set(allowed "^server/db/" "^server/sql/sqlite_printer\\.cpp$" "^server/sql/jet_functions\\.(cpp|h)$"
            "^server/sql/fuzz/")
file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/client/*.cpp" "${ROOT}/client/*.h" "${ROOT}/common/*.cpp"
     "${ROOT}/common/*.h" "${ROOT}/schema/*.cpp" "${ROOT}/schema/*.h" "${ROOT}/server/*.cpp" "${ROOT}/server/*.h"
     "${ROOT}/tools/*.cpp" "${ROOT}/tools/*.h")
set(found "")
foreach(source IN LISTS sources)
  set(exempt FALSE)
  foreach(pattern IN LISTS allowed)
    if(source MATCHES "${pattern}")
      set(exempt TRUE)
    endif()
  endforeach()
  if(exempt)
    continue()
  endif()
  file(READ "${ROOT}/${source}" text)
  foreach(word IN LISTS words)
    string(FIND "${text}" "${word}" at)
    if(NOT at EQUAL -1)
      list(APPEND found "${source}: ${word}")
    endif()
  endforeach()
endforeach()
list(LENGTH sources count)
if(found)
  list(JOIN found "\n  " lines)
  message(FATAL_ERROR "SQLite outside the database layer:\n  ${lines}")
endif()
message(STATUS "${count} sources read; SQLite only in the database layer and its dialect's files")
