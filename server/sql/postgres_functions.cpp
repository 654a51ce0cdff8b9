/*
 * Returns the PostgreSQL function script, embedded in the program as UTF-8 bytes, decoded into a
 * new QString on each call.
 */
#include "server/sql/postgres_functions.h"

#include <cstddef>

namespace zq::schema::embedded {
extern const unsigned char postgresFunctionsSqlText[];
extern const std::size_t postgresFunctionsSqlText_size;
}  // namespace zq::schema::embedded

namespace zq::sql {

QString postgresFunctionsSql()
{
    // Passing the length means the embedded bytes need no terminating zero.
    return QString::fromUtf8(reinterpret_cast<const char *>(zq::schema::embedded::postgresFunctionsSqlText),
                             qsizetype(zq::schema::embedded::postgresFunctionsSqlText_size));
}

}  // namespace zq::sql
