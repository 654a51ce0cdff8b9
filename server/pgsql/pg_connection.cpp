/*
 * Wraps libpq for the server. open() connects and sets the session to UTF-8 and ISO dates. exec()
 * binds each QVariant through bound() as text or binary with a type OID, then turns the PGresult
 * into a PgResult through resultOf() and valueOf(). beginCopy, copyRow and endCopy stream rows in
 * COPY text form through copyBuffer_, and must be called in that order; copyRow ends the copy
 * itself when a send fails. The connection-string helpers parse with libpq and rebuild key='value'
 * text, and quotedName and quotedText form identifiers and literals for statements built as text.
 */
#include "server/pgsql/pg_connection.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <libpq-fe.h>

#include <cmath>
#include <optional>
#include <vector>

namespace zq::pg {

namespace {

// Type OIDs of the built-in types (pg_type.dat); stable across PostgreSQL versions.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700;

// libpq's last message for the connection, with its trailing newline trimmed.
QString messageOf(const PGconn *conn) { return QString::fromUtf8(PQerrorMessage(conn)).trimmed(); }

// Gives PostgreSQL's spellings for NaN and the infinities, which its float input accepts. Any
// other value gets the shortest text that reads back as the same double, so 0.1 gives "0.1" rather
// than seventeen digits.
QString doubleText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Whole seconds only: any milliseconds of the QDateTime are dropped in the stored form.
QString storedDateTime(const QDateTime &dt) { return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// A value's text, as bound or copied, and the type it is bound as.
struct BoundText {
    // A Null value is passed to libpq as a null pointer and written to COPY as \N.
    bool null = false;
    // Binary values are sent in libpq's binary format (format 1) and written to COPY as \\x hex.
    bool binary = false;
    // Type 0 leaves the parameter untyped, so the server infers its type from where it stands in
    // the statement.
    Oid type = 0;
    QByteArray bytes;
};

// Chooses the bound form by the variant's type id; an invalid or null variant is Null before its
// type is looked at.
BoundText bound(const QVariant &value)
{
    BoundText b;
    if (!value.isValid() || value.isNull()) {
        b.null = true;
        return b;
    }
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        b.binary = true;
        b.type = kBytea;
        b.bytes = value.toByteArray();
        return b;
    // Yes/no goes as bigint 1 or 0, the same integer form valueOf gives for booleans read back.
    case QMetaType::Bool:
        b.type = kInt8;
        b.bytes = value.toBool() ? "1" : "0";
        return b;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        b.type = kInt8;
        b.bytes = QByteArray::number(value.toLongLong());
        return b;
    // Unsigned types are read through toULongLong, so the digits are those of the unsigned value
    // rather than a wrapped negative one.
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        b.type = kInt8;
        b.bytes = QByteArray::number(value.toULongLong());
        return b;
    // Floats widen to double and go as double precision, with NaN and the infinities in
    // PostgreSQL's words.
    case QMetaType::Double:
    case QMetaType::Float:
        b.type = kFloat8;
        b.bytes = doubleText(value.toDouble()).toUtf8();
        return b;
    case QMetaType::QDateTime:
        b.type = kTimestamp;
        b.bytes = storedDateTime(value.toDateTime()).toUtf8();
        return b;
    // A date alone becomes midnight of that day: 2005-03-07 is sent as "2005-03-07 00:00:00".
    case QMetaType::QDate:
        b.type = kTimestamp;
        b.bytes = (value.toDate().toString(Qt::ISODate) + QLatin1String(" 00:00:00")).toUtf8();
        return b;
    // Everything else, QString included, goes as untyped text in UTF-8.
    default:
        b.bytes = value.toString().toUtf8();
        return b;
    }
}

// Parses the text-format value that exec asks for, choosing the conversion by the column's type
// OID; only bytea needs unescaping.
QVariant valueOf(const PGresult *res, int row, int column, Oid type)
{
    if (PQgetisnull(res, row, column))
        return QVariant();
    const char *text = PQgetvalue(res, row, column);
    const int length = PQgetlength(res, row, column);
    switch (type) {
    case kBool:
        // Booleans arrive as "t" or "f"; any other first character gives 0.
        return QVariant(qint64(text[0] == 't' ? 1 : 0));
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        // fromRawData wraps libpq's buffer without copying; that buffer lasts until resultOf calls
        // PQclear, which comes after the conversion.
        return QVariant(QByteArray::fromRawData(text, length).toLongLong());
    case kFloat4:
    case kFloat8:
    // A numeric becomes a double, so digits beyond a double's precision are lost.
    case kNumeric: {
        const QByteArray number = QByteArray::fromRawData(text, length);
        if (number == "NaN")
            return QVariant(std::nan(""));
        if (number == "Infinity" || number == "-Infinity")
            return QVariant(number.startsWith('-') ? -HUGE_VAL : HUGE_VAL);
        return QVariant(number.toDouble());
    }
    case kBytea: {
        size_t size = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        // A bytea that cannot be unescaped reads as an empty byte string, not as Null.
        if (!bytes)
            return QVariant(QByteArray());
        // Copied out before PQfreemem releases libpq's buffer.
        QByteArray copy(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return QVariant(copy);
    }
    case kTimestamp:
    case kTimestampTz:
        // "2005-03-07 13:45:00" with the session's ISO style; a fraction or zone is not ours.
        return QVariant(QString::fromLatin1(text, qMin(length, 19)));
    // A date column gets midnight appended, so callers see the same 19-character form as
    // timestamps give.
    case kDate:
        return QVariant(QString::fromLatin1(text, length) + QLatin1String(" 00:00:00"));
    case kTime:
        // A time becomes a date-time on 1899-12-30, with any fraction dropped: "13:45:00.5" gives
        // "1899-12-30 13:45:00".
        return QVariant(QLatin1String("1899-12-30 ") + QString::fromLatin1(text, qMin(length, 8)));
    default:
        // Other types, text and citext among them, come back as UTF-8 QString.
        return QVariant(QString::fromUtf8(text, length));
    }
}

// Takes ownership of res and clears it on every path. A null res means libpq could not produce a
// result, so the connection's message becomes the error.
PgResult resultOf(PGresult *res, const PGconn *conn)
{
    PgResult result;
    if (!res) {
        result.error = messageOf(conn);
        return result;
    }
    const ExecStatusType status = PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        result.error = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
        // When the result carries no message, the connection's message is used instead.
        if (result.error.isEmpty())
            result.error = messageOf(conn);
        // The SQLSTATE lets callers such as uniqueViolation() tell constraint errors apart from
        // other failures.
        if (const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE))
            result.sqlState = QString::fromLatin1(state);
        PQclear(res);
        return result;
    }
    // Column names and type OIDs are kept so that valueOf can pick the conversion for each column.
    result.ok = true;
    const int columns = PQnfields(res);
    for (int c = 0; c < columns; ++c) {
        result.columns << QString::fromUtf8(PQfname(res, c));
        result.columnTypes << PQftype(res, c);
    }
    const int rows = PQntuples(res);
    result.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVector<QVariant> row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << valueOf(res, r, c, result.columnTypes[c]);
        result.rows << row;
    }
    // PQcmdTuples is empty when the command reports no row count (DDL, for one), which gives 0.
    const char *tuples = PQcmdTuples(res);
    result.affected = tuples && *tuples ? QByteArray(tuples).toLongLong() : 0;
    PQclear(res);
    return result;
}

// The text form of COPY: backslash, tab, newline and carriage return escaped, Null as \N.
void appendCopyField(QByteArray &out, const QVariant &value)
{
    // Goes through bound(), so COPY values take the same text as bound parameters; only the
    // escaping below differs.
    const BoundText b = bound(value);
    if (b.null) {
        out += "\\N";
        return;
    }
    // Byte strings become bytea hex input, with the backslash doubled for COPY's own escaping: the
    // bytes 0x01 0xFF are written as \\x01ff.
    if (b.binary) {
        out += "\\\\x";
        out += b.bytes.toHex();
        return;
    }
    // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so they never match an escaped
    // character and pass through unchanged.
    for (const char c : b.bytes) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

}  // namespace

// Connects, then sets the client encoding and year-month-day ISO dates, which valueOf's
// fixed-width slicing of date text relies on.
std::unique_ptr<PgConnection> PgConnection::open(const QString &conninfo, QString *error)
{
    const QByteArray info = conninfo.toUtf8();
    PGconn *conn = PQconnectdb(info.constData());
    // PQconnectdb returns null only when it cannot allocate the connection object.
    if (!conn) {
        if (error)
            *error = QStringLiteral("out of memory");
        return nullptr;
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        if (error)
            *error = messageOf(conn);
        // A connection that failed still has to be freed.
        PQfinish(conn);
        return nullptr;
    }
    // The object owns the connection from here, so the early return below frees it through the
    // destructor.
    std::unique_ptr<PgConnection> connection(new PgConnection(conn));
    QString problem;
    if (PQsetClientEncoding(conn, "UTF8") != 0
        || !connection->execScript(QStringLiteral("SET DateStyle = 'ISO, YMD'"), &problem)) {
        if (error)
            *error = problem.isEmpty() ? messageOf(conn) : problem;
        return nullptr;
    }
    return connection;
}

PgConnection::PgConnection(pg_conn *conn) : conn_(conn) {}

PgConnection::~PgConnection()
{
    if (conn_)
        PQfinish(conn_);
}

// Builds libpq's four parallel arrays from the bound values. Reserving texts first keeps push_back
// from reallocating, so the reference b and the bytes pointers stay valid until PQexecParams has
// run.
PgResult PgConnection::exec(const QString &sql, const QVariantList &values)
{
    const QByteArray text = sql.toUtf8();
    const int count = int(values.size());
    std::vector<BoundText> texts;
    texts.reserve(size_t(count));
    const auto n = static_cast<size_t>(count);
    std::vector<Oid> types(n);
    std::vector<const char *> pointers(n);
    std::vector<int> lengths(n), formats(n);
    for (int i = 0; i < count; ++i) {
        texts.push_back(bound(values[i]));
        const BoundText &b = texts.back();
        types[size_t(i)] = b.type;
        // A null pointer is how libpq marks a Null parameter; its length and format are then
        // ignored.
        pointers[size_t(i)] = b.null ? nullptr : b.bytes.constData();
        lengths[size_t(i)] = int(b.bytes.size());
        formats[size_t(i)] = b.binary ? 1 : 0;
    }
    // The final 0 asks for every result column in text form, which valueOf expects.
    PGresult *res =
        PQexecParams(conn_, text.constData(), count, types.data(), pointers.data(), lengths.data(), formats.data(), 0);
    return resultOf(res, conn_);
}

// PQexec sends every statement in one round trip; when one fails, the statements after it are not
// run and that failure is reported.
bool PgConnection::execScript(const QString &sql, QString *error)
{
    const QByteArray text = sql.toUtf8();
    PGresult *res = PQexec(conn_, text.constData());
    const PgResult result = resultOf(res, conn_);
    // A script's later results are read and dropped: PQexec returns the last one only.
    if (!result.ok && error)
        *error = result.error;
    return result.ok;
}

// Only PGRES_COPY_IN counts as a start, so a statement that runs but is not COPY FROM STDIN is
// refused as well.
bool PgConnection::beginCopy(const QString &copySql, QString *error)
{
    const QByteArray text = copySql.toUtf8();
    PGresult *res = PQexec(conn_, text.constData());
    const bool ok = res && PQresultStatus(res) == PGRES_COPY_IN;
    if (!ok) {
        // resultOf frees res here. A status such as COMMAND_OK gives no message, which is why the
        // fallback text exists.
        const PgResult result = resultOf(res, conn_);
        if (error)
            *error = result.error.isEmpty() ? QStringLiteral("COPY did not start") : result.error;
        return false;
    }
    PQclear(res);
    // Clears leftovers, so bytes from an earlier copy are never sent with this one.
    copyBuffer_.clear();
    return true;
}

// Appends one tab-separated line to copyBuffer_ and sends only when the buffer reaches 256 KiB, so
// most calls make no network call; endCopy sends the remainder.
bool PgConnection::copyRow(const QVector<QVariant> &values, QString *error)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            copyBuffer_ += '\t';
        appendCopyField(copyBuffer_, values[i]);
    }
    copyBuffer_ += '\n';
    // With rows of about 200 bytes, this sends some 1300 rows at a time.
    if (copyBuffer_.size() < 256 * 1024)
        return true;
    const bool sent = PQputCopyData(conn_, copyBuffer_.constData(), int(copyBuffer_.size())) == 1;
    copyBuffer_.clear();
    if (!sent) {
        if (error)
            *error = messageOf(conn_);
        qint64 ignored = 0;
        QString ignoredError;
        // After a failed send the copy is ended and its results drained here, so error keeps the
        // first message and the connection can take the next statement.
        endCopy(&ignored, &ignoredError);
    }
    return sent;
}

// Sends what the buffer still holds, then ends the copy. If that last send failed, the copy is
// ended with an error message, so the server rejects the whole COPY rather than keeping some of
// its rows.
bool PgConnection::endCopy(qint64 *rows, QString *error)
{
    bool ok = true;
    if (!copyBuffer_.isEmpty())
        ok = PQputCopyData(conn_, copyBuffer_.constData(), int(copyBuffer_.size())) == 1;
    copyBuffer_.clear();
    QString problem = ok ? QString() : messageOf(conn_);
    if (PQputCopyEnd(conn_, ok ? nullptr : "the copy was abandoned") != 1) {
        ok = false;
        if (problem.isEmpty())
            problem = messageOf(conn_);
    }
    // Every result of the copy is read, so the connection is ready for the next statement.
    while (PGresult *res = PQgetResult(conn_)) {
        // The first failure's message is the one kept; on success, rows takes the count from the
        // COPY's command result.
        const PgResult result = resultOf(res, conn_);
        if (!result.ok) {
            ok = false;
            if (problem.isEmpty())
                problem = result.error;
        } else if (rows) {
            *rows = result.affected;
        }
    }
    if (!ok && error)
        *error = problem;
    return ok;
}

namespace {

// The options of a connection string, or nothing (with libpq's reason) when it cannot be read.
std::optional<QVector<QPair<QByteArray, QByteArray>>> parsedOptions(const QString &conninfo, QString *error)
{
    char *message = nullptr;
    const QByteArray text = conninfo.toUtf8();
    // PQconninfoParse reads both key=value strings and URIs and lists every keyword it knows, most
    // with null values; only the set ones are kept.
    PQconninfoOption *options = PQconninfoParse(text.constData(), &message);
    if (!options) {
        if (error)
            *error = message ? QString::fromUtf8(message).trimmed() : QStringLiteral("out of memory");
        PQfreemem(message);
        return std::nullopt;
    }
    QVector<QPair<QByteArray, QByteArray>> pairs;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (o->val)
            pairs.append({QByteArray(o->keyword), QByteArray(o->val)});
    }
    PQconninfoFree(options);
    return pairs;
}

}  // namespace

// Rebuilds the string in key='value' form whatever form it arrived in, so a URI comes back as
// pairs. Backslash and single quote are escaped inside the quotes, so a value a'b is written as
// 'a\'b'.
QString withDatabase(const QString &conninfo, const QString &database, QString *error)
{
    const auto options = parsedOptions(conninfo, error);
    if (!options)
        return {};
    QStringList parts;
    for (const auto &[keyword, value] : *options) {
        // Any existing dbname is dropped, and the new one is appended last.
        if (keyword == "dbname")
            continue;
        QString v = QString::fromUtf8(value);
        v.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
        parts << QStringLiteral("%1='%2'").arg(QString::fromLatin1(keyword), v);
    }
    QString db = database;
    db.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    parts << QStringLiteral("dbname='%1'").arg(db);
    return parts.join(QLatin1Char(' '));
}

QString databaseOf(const QString &conninfo)
{
    const auto options = parsedOptions(conninfo, nullptr);
    if (!options)
        return {};
    for (const auto &[keyword, value] : *options) {
        if (keyword == "dbname")
            return QString::fromUtf8(value);
    }
    return {};
}

bool hasPassword(const QString &conninfo)
{
    const auto options = parsedOptions(conninfo, nullptr);
    if (!options)
        return false;
    for (const auto &[keyword, value] : *options) {
        // An empty password= counts as no password.
        if (keyword == "password" && !value.isEmpty())
            return true;
    }
    return false;
}

// Double quotes keep the name's letter case; a"b becomes "a""b".
QString quotedName(const QString &name)
{
    QString text = name;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Only the single quote is doubled, so it's becomes 'it''s'; a backslash stays an ordinary
// character.
QString quotedText(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace zq::pg
