/*
 * Runs both targets through the same pipeline: parse the text while collecting parameter names,
 * analyse it against the catalogue into the translation, then print it with the chosen target's
 * printer. Failures come back in the result instead of being thrown.
 */
#include "server/sql/translator.h"

#include "server/sql/analyzer.h"
#include "server/sql/lexer.h"
#include "server/sql/parser.h"
#include "server/sql/postgres_printer.h"
#include "server/sql/sqlite_printer.h"

#include <new>

namespace zq::sql {

namespace {

// Parses, analyses and prints with `print`; every failure becomes the result's error.
template <typename Print>
TranslateResult translate(const QString &jetSql, const Catalog *catalog, Print print)
{
    TranslateResult result;
    try {
        QStringList parameters;
        const auto statement = detail::parseStatement(jetSql, parameters);
        detail::analyse(*statement, catalog, result.translation);
        result.translation.sql = print(*statement);
        // The parameters are stored only after printing succeeds, so a failed translation carries
        // none.
        result.translation.parameters = parameters;
        result.ok = true;
    } catch (const detail::TranslateFailure &failure) {
        result.ok = false;
        // Resets the translation, so fields that the analysis had already filled do not leak into
        // a failed result.
        result.translation = Translation();
        result.error.message = failure.message;
        result.error.position = failure.position;
    } catch (const std::bad_alloc &) {
        result.ok = false;
        result.translation = Translation();
        // No position is set here, so it keeps its default of -1.
        result.error.message = QStringLiteral("statement too large to translate");
    }
    return result;
}

}  // namespace

TranslateResult translateToSqlite(const QString &jetSql, const Catalog *catalog)
{
    return translate(jetSql, catalog, [](const detail::Statement &s) { return detail::printSqlite(s); });
}

TranslateResult translateToPostgres(const QString &jetSql, const Catalog *catalog)
{
    // The PostgreSQL printer also needs the catalogue, so the lambda captures it.
    return translate(jetSql, catalog,
                     [catalog](const detail::Statement &s) { return detail::printPostgres(s, catalog); });
}

}  // namespace zq::sql
