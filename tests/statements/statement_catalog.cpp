/*
 * Turns the statement catalogue text into Entry records for the statement tests. parseCatalog
 * walks the lines with a small state machine: a "==" line opens a block, its leading "--" lines
 * form the description, the following lines form the SQL, and then come "-- keyword: argument"
 * directives. After "-- rows:", table lines are split on "|". A target pointer decides whether
 * order, columns and rows fill the entry's result or the most recent check query. Problems are
 * gathered as text in catalog.errors while parsing continues, finish() validates each block, and
 * duplicate ids are found by their sanitized names.
 */
#include "tests/statements/statement_catalog.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace zq::catalog {
namespace {

// Compared after lowering, so directive keywords are case-insensitive.
const QStringList kDirectives = {"database", "param", "order", "columns", "rows",
                                 "affected", "error", "check", "unsent"};

struct Directive {
    QString keyword;
    QString argument;
};

// "-- keyword: argument" with a known keyword; anything else is not a directive.
std::optional<Directive> readDirective(const QString &line)
{
    // A "--" comment whose word before the colon is not listed, such as "-- note: x", is not a
    // directive. "--Rows:" yields keyword "rows" with an empty argument.
    static const QRegularExpression pattern(R"(^--\s*([A-Za-z]+)\s*:\s?(.*)$)");
    const auto match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const QString keyword = match.captured(1).toLower();
    if (!kDirectives.contains(keyword))
        return std::nullopt;
    return Directive{keyword, match.captured(2).trimmed()};
}

// Reads a single-quoted literal with '' standing for one quote; returns false when malformed.
bool unquote(const QString &quoted, QString *text)
{
    // For example "'it''s'" gives it's, "''" gives an empty text, and "'a'b'" fails because its
    // inner quote is not doubled.
    if (quoted.size() < 2 || !quoted.startsWith('\'') || !quoted.endsWith('\''))
        return false;
    const QString inner = quoted.mid(1, quoted.size() - 2);
    QString out;
    for (int i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\'') {
            if (i + 1 < inner.size() && inner[i + 1] == '\'') {
                out += '\'';
                ++i;
                continue;
            }
            return false;
        }
        out += inner[i];
    }
    *text = out;
    return true;
}

// Expects "name = type literal". For example " :id = int 42" gives name "id" and the qint64 value
// 42. The type word is everything up to the first blank after "=", and it is lowered.
bool parseParameter(const QString &argument, Parameter *parameter, QString *problem)
{
    const int equals = argument.indexOf('=');
    if (equals < 0) {
        *problem = "param needs 'name = type value'";
        return false;
    }
    parameter->name = argument.left(equals).trimmed();
    if (parameter->name.startsWith(':'))
        parameter->name.remove(0, 1);
    const QString typeAndValue = argument.mid(equals + 1).trimmed();
    const int blank = typeAndValue.indexOf(' ');
    const QString type = (blank < 0 ? typeAndValue : typeAndValue.left(blank)).toLower();
    const QString literal = blank < 0 ? QString() : typeAndValue.mid(blank + 1).trimmed();
    if (parameter->name.isEmpty()) {
        *problem = "param without a name";
        return false;
    }
    // A null parameter ignores any literal after the type.
    if (type == "null") {
        parameter->value = QVariant();
        return true;
    }
    if (type == "int") {
        bool ok = false;
        const qint64 value = literal.toLongLong(&ok);
        if (!ok) {
            *problem = "bad int parameter: " + literal;
            return false;
        }
        parameter->value = value;
        return true;
    }
    if (type == "float") {
        bool ok = false;
        const double value = literal.toDouble(&ok);
        if (!ok) {
            *problem = "bad float parameter: " + literal;
            return false;
        }
        parameter->value = value;
        return true;
    }
    // Only text, date and blob remain, and they need a quoted literal. An unknown type with an
    // unquoted literal is therefore reported as unquoted, not as an unknown type.
    QString text;
    if (!unquote(literal, &text)) {
        *problem = "parameter value must be single-quoted: " + literal;
        return false;
    }
    if (type == "text") {
        parameter->value = text;
        return true;
    }
    if (type == "date") {
        // The full timestamp form is tried first; a date alone falls back to midnight of that day.
        QDateTime when = QDateTime::fromString(text, "yyyy-MM-dd HH:mm:ss");
        if (!when.isValid())
            when = QDateTime(QDate::fromString(text, "yyyy-MM-dd"), QTime(0, 0));
        if (!when.isValid()) {
            *problem = "bad date parameter: " + text;
            return false;
        }
        parameter->value = when;
        return true;
    }
    if (type == "blob") {
        // The quoted text is read as hexadecimal digits, so 'ff00' becomes two bytes.
        parameter->value = QByteArray::fromHex(text.toLatin1());
        return true;
    }
    *problem = "unknown parameter type: " + type;
    return false;
}

// For example "sorted name, id desc" gives the keys (name, ascending) and (id, descending) with
// order Sorted.
bool parseOrder(const QString &argument, RowExpectation *expect, QString *problem)
{
    const QString lower = argument.trimmed().toLower();
    if (lower == "any") {
        expect->order = RowOrder::Any;
        return true;
    }
    if (lower == "given") {
        expect->order = RowOrder::Given;
        return true;
    }
    if (!lower.startsWith("sorted ")) {
        *problem = "order must be any, given or 'sorted col [desc], ...'";
        return false;
    }
    expect->order = RowOrder::Sorted;
    // mid(7) drops the seven characters of "sorted " from the trimmed original text, so the
    // keyword matches in any case while column names keep theirs.
    for (const QString &part : argument.trimmed().mid(7).split(',')) {
        const QStringList words = part.simplified().split(' ');
        // An empty key from "a,,b" or a trailing comma fails here, because simplified() leaves an
        // empty first word.
        if (words.isEmpty() || words[0].isEmpty() || words.size() > 2) {
            *problem = "bad sort key: " + part;
            return false;
        }
        SortKey key{words[0], false};
        if (words.size() == 2) {
            const QString direction = words[1].toLower();
            if (direction == "desc")
                key.descending = true;
            else if (direction != "asc") {
                *problem = "bad sort direction: " + words[1];
                return false;
            }
        }
        expect->sortKeys.push_back(key);
    }
    return true;
}

// Takes the first run of letters, lowered. A statement that starts with anything but a letter
// yields an empty word.
QString firstWord(const QString &sql)
{
    static const QRegularExpression word(R"(^\s*([A-Za-z]+))");
    return word.match(sql).captured(1).toLower();
}

}  // namespace

bool Entry::isDml() const
{
    const QString word = firstWord(sql);
    // Only these three words make a statement DML, so a statement opening with WITH is treated as
    // a query even if it modifies data.
    return word == "insert" || word == "update" || word == "delete";
}

// An expected error is enough on its own. A DML statement needs both an affected count and at
// least one check, and anything else needs a rows section.
bool Entry::hasExpectation() const
{
    if (!error.isEmpty())
        return true;
    if (isDml())
        return affected.has_value() && !checks.isEmpty();
    return result.present;
}

// Splits on "|" outside single quotes. "1 | 'a|b' | NULL" gives three cells, and a leading "|"
// gives an empty first cell, which then fails the column count.
QStringList splitRow(const QString &line)
{
    QStringList cells;
    QString current;
    bool inQuote = false;
    for (const QChar c : line) {
        if (c == '\'')
            inQuote = !inQuote;  // a doubled quote toggles twice: still balanced
        if (c == '|' && !inQuote) {
            cells << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    cells << current.trimmed();
    return cells;
}

// The order of tests matters: the bare word NULL is a null cell, while 'NULL' is quoted text.
// Bytes keep their hex text unconverted.
ExpectedCell parseCell(const QString &cell)
{
    if (cell == "NULL")
        return {ExpectedCell::Kind::Null, {}};
    QString text;
    if (unquote(cell, &text))
        return {ExpectedCell::Kind::QuotedText, text};
    if ((cell.startsWith("x'") || cell.startsWith("X'")) && unquote(cell.mid(1), &text))
        return {ExpectedCell::Kind::Bytes, text};
    return {ExpectedCell::Kind::Bare, cell};
}

// Each character outside ASCII letters and digits becomes "_", so "a-b" and "a.b" map to the same
// name and the duplicate check treats them as a clash.
QString sanitizedName(const QString &id)
{
    QString name;
    for (const QChar c : id) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += plain ? c : QChar('_');
    }
    return name;
}

Catalog parseCatalog(const QString &text)
{
    Catalog catalog;
    enum class State { Outside, Comment, Sql, Directives, Rows };
    State state = State::Outside;
    Entry entry;
    // Reset to entry.result for each block and re-taken from checks.back() after each push_back,
    // since adding a check may move the earlier ones.
    RowExpectation *target = nullptr;  // the expectation that order/columns/rows fill
    int lineNumber = 0;

    auto fail = [&](const QString &problem) { catalog.errors << QString("line %1: %2").arg(lineNumber).arg(problem); };
    // Expectations without a rows section are skipped. Otherwise the columns must be non-empty and
    // every row must match their count, and errors cite the line of "-- rows:".
    auto validate = [&](const RowExpectation &expect, const QString &what) {
        if (!expect.present)
            return;
        if (expect.columns.isEmpty())
            catalog.errors
                << QString("%1 (line %2): %3 has rows but no columns").arg(entry.id).arg(expect.line).arg(what);
        for (const QStringList &row : expect.rows)
            if (row.size() != expect.columns.size())
                catalog.errors << QString("%1 (line %2): %3 row has %4 cells for %5 columns: %6")
                                      .arg(entry.id)
                                      .arg(expect.line)
                                      .arg(what)
                                      .arg(row.size())
                                      .arg(expect.columns.size())
                                      .arg(row.join(" | "));
    };
    // Does nothing before the first block; it runs again after the last line so the final block is
    // also kept.
    auto finish = [&]() {
        if (state == State::Outside)
            return;
        entry.sql = entry.sql.trimmed();
        if (entry.sql.isEmpty())
            catalog.errors << entry.id + ": no statement";
        if (entry.isDml() && entry.result.present)
            catalog.errors << entry.id + ": a DML statement expects affected rows and checks, not rows";
        if (!entry.isDml() && (entry.affected || !entry.checks.isEmpty()))
            catalog.errors << entry.id + ": affected and check belong to DML statements";
        validate(entry.result, "result");
        for (const CheckQuery &check : entry.checks) {
            validate(check.expect, "check");
            if (!check.expect.present)
                catalog.errors << QString("%1 (line %2): check without rows").arg(entry.id).arg(check.line);
        }
        catalog.entries.push_back(entry);
    };

    const QStringList lines = text.split('\n');
    // The line is a copy, so chopping a CRLF's '\r' does not touch the original text.
    for (QString line : lines) {
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();

        // A new "==" ends any earlier block, even one still reading rows.
        if (trimmed.startsWith("==")) {
            finish();
            entry = Entry();
            entry.id = trimmed.mid(2).trimmed();
            entry.line = lineNumber;
            if (entry.id.isEmpty())
                fail("block without an id");
            target = &entry.result;
            state = State::Comment;
            continue;
        }
        // Before the first block, only blank lines and "#" lines are allowed.
        if (state == State::Outside) {
            if (!trimmed.isEmpty() && !trimmed.startsWith('#'))
                fail("text outside a block");
            continue;
        }
        // Blank lines are dropped everywhere inside a block, including between SQL lines.
        if (trimmed.isEmpty())
            continue;
        // Section banners may stand anywhere but inside a statement's text, which can
        // itself begin a line with a date literal.
        if (trimmed.startsWith('#') && state != State::Sql)
            continue;

        // Every "--" line before the SQL is description, even one shaped like a directive.
        // Directives therefore only take effect once the statement's text has begun.
        if (state == State::Comment) {
            if (trimmed.startsWith("--")) {
                if (!entry.comment.isEmpty())
                    entry.comment += ' ';
                entry.comment += trimmed.mid(2).trimmed();
                continue;
            }
            state = State::Sql;
        }
        // The untrimmed line is kept so indentation survives. The first "--" line ends the SQL.
        if (state == State::Sql && !trimmed.startsWith("--")) {
            entry.sql += line + '\n';
            continue;
        }

        const auto directive = readDirective(trimmed);
        if (!directive) {
            // Table lines are accepted only in Rows state. After any other directive they count as
            // stray text.
            if (state == State::Rows && !trimmed.startsWith("--")) {
                target->rows.push_back(splitRow(trimmed));
                continue;
            }
            fail("unknown directive or stray text: " + trimmed);
            continue;
        }
        // Any directive ends a rows section; a later "-- rows:" starts it again.
        state = State::Directives;
        QString problem;
        const QString &argument = directive->argument;
        if (directive->keyword == "database") {
            entry.database = argument.toLower();
            if (entry.database != "account" && entry.database != "registry")
                fail("database must be account or registry");
        } else if (directive->keyword == "param") {
            if (!entry.checks.isEmpty())
                fail("parameters belong before the checks");
            Parameter parameter;
            if (parseParameter(argument, &parameter, &problem))
                entry.params.push_back(parameter);
            else
                fail(problem);
        } else if (directive->keyword == "order") {
            if (!parseOrder(argument, target, &problem))
                fail(problem);
        } else if (directive->keyword == "columns") {
            // Each columns directive replaces the earlier list, and empty names left by stray
            // commas are removed.
            target->columns.clear();
            for (const QString &column : argument.split(','))
                target->columns << column.trimmed();
            target->columns.removeAll(QString());
        } else if (directive->keyword == "rows") {
            if (!argument.isEmpty())
                fail("rows go on the lines after '-- rows:'");
            // Marked present even when no table lines follow, so a bare "-- rows:" expects an
            // empty result.
            target->present = true;
            target->line = lineNumber;
            state = State::Rows;
        } else if (directive->keyword == "affected") {
            bool ok = false;
            const qint64 count = argument.toLongLong(&ok);
            if (ok)
                entry.affected = count;
            else
                fail("affected needs a number");
        } else if (directive->keyword == "error") {
            if (argument.isEmpty())
                fail("error needs a message fragment");
            entry.error = argument;
        } else if (directive->keyword == "unsent") {
            if (argument.isEmpty())
                fail("unsent needs the reason the client does not send the statement");
            entry.unsent = argument;
        } else if (directive->keyword == "check") {
            if (argument.isEmpty())
                fail("check needs a query");
            CheckQuery check;
            check.sql = argument;
            check.line = lineNumber;
            entry.checks.push_back(check);
            // From here on, order, columns and rows fill this check rather than the result, so the
            // result's rows must come before the first check.
            target = &entry.checks.back().expect;
        }
    }
    finish();

    // Duplicates are compared by sanitized name, so ids differing only in punctuation clash.
    QSet<QString> seen;
    for (const Entry &e : catalog.entries) {
        const QString name = sanitizedName(e.id);
        if (seen.contains(name))
            catalog.errors << "duplicate id: " + e.id;
        seen.insert(name);
    }
    return catalog;
}

Catalog loadCatalog(const QString &path)
{
    QFile file(path);
    // A file that cannot be read gives a catalogue with no entries and one error.
    if (!file.open(QIODevice::ReadOnly)) {
        Catalog catalog;
        catalog.errors << "cannot read " + path + ": " + file.errorString();
        return catalog;
    }
    return parseCatalog(QString::fromUtf8(file.readAll()));
}

}  // namespace zq::catalog
