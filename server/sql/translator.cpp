#include "server/sql/translator.h"

#include "server/sql/analyzer.h"
#include "server/sql/lexer.h"
#include "server/sql/parser.h"
#include "server/sql/sqlite_printer.h"

#include <new>

namespace zq::sql {

TranslateResult translateToSqlite(const QString &jetSql, const Catalog *catalog)
{
    TranslateResult result;
    try {
        QStringList parameters;
        const auto statement = detail::parseStatement(jetSql, parameters);
        detail::analyse(*statement, catalog, result.translation);
        result.translation.sql = detail::printSqlite(*statement);
        result.translation.parameters = parameters;
        result.ok = true;
    } catch (const detail::TranslateFailure &failure) {
        result.ok = false;
        result.translation = Translation();
        result.error.message = failure.message;
        result.error.position = failure.position;
    } catch (const std::bad_alloc &) {
        result.ok = false;
        result.translation = Translation();
        result.error.message = QStringLiteral("statement too large to translate");
    }
    return result;
}

}  // namespace zq::sql
