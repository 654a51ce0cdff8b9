// The Jet functions as SQLite functions. They follow Jet/VBA semantics on the values this
// system stores: dates are texts "YYYY-MM-DD HH:MM:SS" (other date texts are understood
// too), numbers are SQLite integers or doubles, texts are UTF-8 and counted in characters.
//
// Decisions where Jet leaves room or where its behaviour cannot be carried over:
// - True is 1, as booleans are stored here (not Jet's -1).
// - Character positions and lengths count Unicode code points (a Chinese character is 1).
// - Round rounds the binary double the way OLE Automation does: scale by 10^n in binary,
//   round half to even, scale back. That matches VBA's known results Round(3.825, 2) = 3.82,
//   Round(1233.715, 2) = 1233.71 and Round(22.225, 2) = 22.22 (neither the exact binary value
//   nor the 15-digit decimal text gives all three); Round(2.675, 2) is 2.68 because
//   2.675 * 100 is exactly 267.5 in double arithmetic, and Round(1.015, 2) is 1.01.
// - Format rounds ties away from zero on the 15-significant-digit decimal text, so
//   Format(2.675, "0.00") is "2.68" and Format(2.225, "0.00") is "2.23". Like VB it keeps a
//   decimal point that no digit follows (Format(1234, "#,0.##") is "1,234.") and the sign
//   of a negative number that rounds to zero ("-0.00").
// - Date texts are the only dates: a number is read as a date serial where a date is
//   expected, but numeric text ("38418") is no date (IsDate gives 0, CDate Null).
// - DateAdd takes Fix(n) for yyyy, q, m and ww; for y, d, w, h, n and s it adds the exact
//   amount (1.5 days is 36 hours) and rounds the result to the second.
// - \ and Mod round their operands half to even to 64-bit integers (Jet stops at 32 bits).
// - Replace finds case-sensitively unless its compare argument is 1, as VBA's default
//   vbBinaryCompare; InStr and StrComp compare without regard to case unless told 0, as in
//   Jet SQL whose text comparisons ignore case. Text comparison folds case; it does not sort
//   by a locale's collation.
#include "server/sql/jet_functions.h"

#include "server/sql/jet_values.h"

#include <QDateTime>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq::sql {

namespace {

using jet::DateTime;

// Cap on the character count asked of Space and String. It is checked before any text is built, so
// String(2000000, "x") fails with a message instead of allocating the result.
constexpr std::int64_t kMaxGeneratedChars = 1'000'000;

// ---------------------------------------------------------------------------------------
// Results and errors

const char *functionName(sqlite3_context *ctx) { return static_cast<const char *>(sqlite3_user_data(ctx)); }

// The message is prefixed with the name stored as user data at registration, for example "jet_mid:
// Invalid procedure call or argument". The length is passed explicitly, so SQLite copies exactly
// those bytes.
void fail(sqlite3_context *ctx, std::string_view message)
{
    std::string text = functionName(ctx);
    text += ": ";
    text += message;
    sqlite3_result_error(ctx, text.c_str(), static_cast<int>(text.size()));
}

void failTypeMismatch(sqlite3_context *ctx) { fail(ctx, "Type mismatch"); }
void failInvalidArgument(sqlite3_context *ctx) { fail(ctx, "Invalid procedure call or argument"); }
void failOverflow(sqlite3_context *ctx) { fail(ctx, "Overflow"); }

// SQLITE_TRANSIENT makes SQLite copy the bytes before returning. Callers pass views into local
// strings that die as soon as the function returns.
void resultText(sqlite3_context *ctx, std::string_view text)
{
    sqlite3_result_text64(ctx, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// The UTF-8 copy only has to outlive the call, because resultText makes SQLite copy it.
void resultQString(sqlite3_context *ctx, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    resultText(ctx, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// Every date result goes through this range check and comes out in the stored "YYYY-MM-DD
// HH:MM:SS" form. An out-of-range date becomes an error, never a text.
void resultDate(sqlite3_context *ctx, const DateTime &dt)
{
    if (!jet::inJetRange(dt)) {
        fail(ctx, "date out of range");
        return;
    }
    resultText(ctx, jet::formatStoredDateTime(dt));
}

// ---------------------------------------------------------------------------------------
// Arguments

bool isNull(sqlite3_value *v) { return sqlite3_value_type(v) == SQLITE_NULL; }

// Functions that give Null for any Null argument call this before converting anything.
// jet_round(Null, 'x') is therefore Null, not a type mismatch.
bool anyNull(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i]))
            return true;
    return false;
}

// sqlite3_value_text is called before sqlite3_value_bytes, so the byte count is that of the UTF-8
// form, also for numbers SQLite converts. A null pointer yields an empty view.
std::string_view rawText(sqlite3_value *v)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
    if (!text)
        return {};
    return {text, static_cast<std::size_t>(sqlite3_value_bytes(v))};
}

// The text Jet gives a value: numbers as CStr writes them. `storage` keeps converted text.
std::string_view textOf(sqlite3_value *v, std::string &storage)
{
    // Integers and doubles get Jet's CStr text in `storage`. Texts and blobs are returned as their
    // raw bytes without a copy.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        storage = jet::numberText(static_cast<std::int64_t>(sqlite3_value_int64(v)));
        return storage;
    case SQLITE_FLOAT:
        storage = jet::numberText(sqlite3_value_double(v));
        return storage;
    default:
        return rawText(v);
    }
}

// Keeps 64-bit integers apart from doubles, so integer arguments are not rounded through a double.
// value() converts only where arithmetic needs a double.
struct Number {
    bool isInteger = false;
    std::int64_t integer = 0;
    double real = 0;

    double value() const { return isInteger ? static_cast<double>(integer) : real; }
};

enum class Conversion { Ok, Null, Mismatch };

// Numeric text always becomes a double, so '12' gives isInteger false and real 12.0. Blobs and
// non-numeric text are a mismatch.
Conversion numberOf(sqlite3_value *v, Number &out)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return Conversion::Null;
    case SQLITE_INTEGER:
        out.isInteger = true;
        out.integer = sqlite3_value_int64(v);
        return Conversion::Ok;
    case SQLITE_FLOAT:
        out.isInteger = false;
        out.real = sqlite3_value_double(v);
        return Conversion::Ok;
    case SQLITE_TEXT:
        if (const auto parsed = jet::parseNumericText(rawText(v))) {
            out.isInteger = false;
            out.real = *parsed;
            return Conversion::Ok;
        }
        return Conversion::Mismatch;
    default:
        return Conversion::Mismatch;
    }
}

// Reads a number argument; on Null or mismatch sets the result and returns false.
bool requireNumber(sqlite3_context *ctx, sqlite3_value *v, Number &out)
{
    switch (numberOf(v, out)) {
    case Conversion::Ok:
        return true;
    case Conversion::Null:
        sqlite3_result_null(ctx);
        return false;
    case Conversion::Mismatch:
        failTypeMismatch(ctx);
        return false;
    }
    // Unreachable, since every Conversion value returns above; it keeps the compiler from
    // reporting a missing return.
    return false;
}

// A whole-number argument as Jet coerces one: doubles rounded half to even.
bool requireInteger(sqlite3_context *ctx, sqlite3_value *v, std::int64_t &out)
{
    Number n;
    if (!requireNumber(ctx, v, n))
        return false;
    if (n.isInteger) {
        out = n.integer;
        return true;
    }
    // Half to even: 2.5 becomes 2 and 3.5 becomes 4.
    const double rounded = jet::roundHalfEven(n.real);
    // 9.2e18 lies just below the int64 maximum of about 9.22e18, so the cast below cannot
    // overflow. Infinity and NaN fail the first test.
    if (!std::isfinite(rounded) || std::fabs(rounded) >= 9.2e18) {
        failOverflow(ctx);
        return false;
    }
    out = static_cast<std::int64_t>(rounded);
    return true;
}

// A date argument: a date text in any accepted form, or a Jet date serial.
bool requireDate(sqlite3_context *ctx, sqlite3_value *v, DateTime &out)
{
    // Integers and doubles are Jet date serials, and any other non-Null value is parsed as date
    // text. A bad serial reports a range error, while bad text reports a type mismatch.
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return false;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        // sqlite3_value_double converts an integer too, so both numeric types share this path.
        if (const auto dt = jet::dateTimeOfSerial(sqlite3_value_double(v))) {
            out = *dt;
            return true;
        }
        fail(ctx, "date out of range");
        return false;
    default:
        if (const auto dt = jet::parseDateText(rawText(v))) {
            out = *dt;
            return true;
        }
        failTypeMismatch(ctx);
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// UTF-8 by characters

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts every byte that is not a continuation byte. For valid UTF-8 this is the code point count,
// so a three-byte Chinese character counts 1.
std::int64_t charCount(std::string_view s)
{
    std::int64_t count = 0;
    for (char c : s)
        count += isContinuationByte(c) ? 0 : 1;
    return count;
}

// Byte offset of the character with index `chars`; the text's size when past its end.
std::size_t byteOffset(std::string_view s, std::int64_t chars)
{
    // Indexes of zero or below map to the start of the text.
    if (chars <= 0)
        return 0;
    std::int64_t seen = 0;
    // For "a中b" and chars = 2: byte 0 is character 0, bytes 1..3 are character 1, and byte 4 is
    // reached with seen == 2, so the result is 4.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!isContinuationByte(s[i])) {
            if (seen == chars)
                return i;
            ++seen;
        }
    }
    return s.size();
}

// A stray continuation byte or an invalid lead byte counts as length 1, so callers always advance
// at least one byte.
std::size_t utf8SequenceLength(char lead)
{
    const auto b = static_cast<unsigned char>(lead);
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// Chooses the byte-wise paths: folding case with asciiLower is only right when both texts are
// ASCII.
bool isAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Only A..Z change, so the bytes of multi-byte UTF-8 characters (all 0x80 or above) pass through
// untouched.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

QString qstringOf(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Character index of a UTF-16 index in `s` (surrogate pairs count as one character).
std::int64_t charIndexOfUtf16(const QString &s, qsizetype utf16Index)
{
    std::int64_t chars = 0;
    // Low surrogates are not counted, so a surrogate pair counts once. In "𝄞x", UTF-16 index 2 is
    // character 1.
    for (qsizetype i = 0; i < utf16Index && i < s.size(); ++i)
        if (!s.at(i).isLowSurrogate())
            ++chars;
    return chars;
}

// The inverse of charIndexOfUtf16. A character index past the end gives the string's UTF-16 size.
qsizetype utf16IndexOfChar(const QString &s, std::int64_t chars)
{
    std::int64_t seen = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i).isLowSurrogate())
            continue;
        if (seen == chars)
            return i;
        ++seen;
    }
    return s.size();
}

// 0-based character index of `needle` in `hay` at or after character `fromChar`; -1 if absent.
std::int64_t findChars(std::string_view hay, std::string_view needle, std::int64_t fromChar, bool ignoreCase)
{
    // Bytes can be compared directly when case matters or when both texts are ASCII. Only
    // non-ASCII case-insensitive searches need Qt.
    if (!ignoreCase || (isAscii(hay) && isAscii(needle))) {
        const std::size_t start = byteOffset(hay, fromChar);
        if (needle.size() > hay.size())
            return -1;
        // For hay "abcABC", needle "bc", fromChar 2 and ignoring case: i = 2 and i = 3 fail, and i
        // = 4 matches "BC", giving character index 4.
        for (std::size_t i = start; i + needle.size() <= hay.size(); ++i) {
            bool match = true;
            for (std::size_t j = 0; j < needle.size() && match; ++j)
                match = ignoreCase ? asciiLower(hay[i + j]) == asciiLower(needle[j]) : hay[i + j] == needle[j];
            // A match must begin on a lead byte, and the byte index is turned back into a
            // character index.
            if (match && !isContinuationByte(hay[i]))
                return charCount(hay.substr(0, i));
        }
        return -1;
    }
    // Qt searches in UTF-16, so the start character is converted to a UTF-16 index and the found
    // index is converted back to characters.
    const QString h = qstringOf(hay);
    const qsizetype found = h.indexOf(qstringOf(needle), utf16IndexOfChar(h, fromChar), Qt::CaseInsensitive);
    return found < 0 ? -1 : charIndexOfUtf16(h, found);
}

int compareTexts(std::string_view a, std::string_view b, bool ignoreCase)
{
    int result = 0;
    if (!ignoreCase) {
        result = a.compare(b);  // byte order of UTF-8 is code point order
    } else if (isAscii(a) && isAscii(b)) {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n && result == 0; ++i)
            result = static_cast<int>(asciiLower(a[i])) - static_cast<int>(asciiLower(b[i]));
        // Equal up to the shorter length: the shorter text sorts first, so "ab" < "abc".
        if (result == 0)
            result = a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    } else {
        result = QString::compare(qstringOf(a), qstringOf(b), Qt::CaseInsensitive);
    }
    // Reduced to -1, 0 or 1, as StrComp returns.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// The compare argument of InStr/StrComp/Replace: 0 binary, 1 text (2, Access's database
// compare, is text here as well).
bool compareModeIgnoresCase(sqlite3_context *ctx, sqlite3_value *v, bool &ignoreCase)
{
    std::int64_t mode = 0;
    if (!requireInteger(ctx, v, mode))
        return false;
    // -1 also passes this check and, being non-zero, ignores case like 1 and 2.
    if (mode < -1 || mode > 2) {
        failInvalidArgument(ctx);
        return false;
    }
    ignoreCase = mode != 0;
    return true;
}

// ---------------------------------------------------------------------------------------
// Dates

DateTime dateTimeOfQt(const QDateTime &now)
{
    DateTime dt;
    dt.year = now.date().year();
    dt.month = now.date().month();
    dt.day = now.date().day();
    dt.hour = now.time().hour();
    dt.minute = now.time().minute();
    dt.second = now.time().second();
    return dt;
}

std::int64_t dayNumberOf(const DateTime &dt) { return jet::dayNumber(dt.year, dt.month, dt.day); }

// 1 for Sunday ... 7 for Saturday (day number 1, 1899-12-31, was a Sunday).
int sundayBasedWeekday(std::int64_t dayNumber) { return static_cast<int>(((dayNumber - 1) % 7 + 7) % 7) + 1; }

// Renumbers so that firstDayOfWeek is 1. A Wednesday (Sunday-based 4) with Monday first (2) gives
// (4 - 2 + 7) % 7 + 1 = 3.
int weekdayFrom(std::int64_t dayNumber, int firstDayOfWeek)
{
    return (sundayBasedWeekday(dayNumber) - firstDayOfWeek + 7) % 7 + 1;
}

// Rounds toward negative infinity where C++ division truncates. floorDiv(-1, 12) is -1, not 0,
// which keeps month and boundary counts right for negative values.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// An optional setting argument of 0..highest where 0 means the default 1: firstdayofweek
// (0 the system's, Sunday here, or 1..7 Sunday..Saturday) and firstweekofyear (0/1 the week of
// January 1, 2 the first week with four days, 3 the first full week).
bool requireOptionalSetting(sqlite3_context *ctx, int argc, sqlite3_value **argv, int index, int highest, int &setting)
{
    setting = 1;
    // An absent argument leaves the default 1.
    if (argc <= index)
        return true;
    std::int64_t value = 0;
    if (!requireInteger(ctx, argv[index], value))
        return false;
    if (value < 0 || value > highest) {
        failInvalidArgument(ctx);
        return false;
    }
    // 0 means the default, which is 1 here for both settings.
    setting = value == 0 ? 1 : static_cast<int>(value);
    return true;
}

bool requireFirstDayOfWeek(sqlite3_context *ctx, int argc, sqlite3_value **argv, int index, int &firstDay)
{
    return requireOptionalSetting(ctx, argc, argv, index, 7, firstDay);
}

bool requireFirstWeekOfYear(sqlite3_context *ctx, int argc, sqlite3_value **argv, int index, int &firstWeek)
{
    return requireOptionalSetting(ctx, argc, argv, index, 3, firstWeek);
}

// Numbers weeks from the week that holds January 1, then drops that week when firstWeek says it
// does not count. A day that ends up in week 0 is renumbered as December 31 of the year before,
// and the second pass handles it. The guard limits the loop to two passes.
int weekOfYear(const DateTime &dt, int firstDay, int firstWeek)
{
    int year = dt.year;
    std::int64_t day = dayNumberOf(dt);
    for (int guard = 0; guard < 2; ++guard) {
        const std::int64_t jan1 = jet::dayNumber(year, 1, 1);
        const int jan1Weekday = weekdayFrom(jan1, firstDay);
        // With Sunday first and firstWeek 2, if January 1 is a Friday (weekday 6), then January 2
        // gives (1 + 6 - 1) / 7 + 1 = 1. That week does not count (6 > 4), so the result is week 0
        // and the day belongs to the year before.
        int week = static_cast<int>((day - jan1 + jan1Weekday - 1) / 7) + 1;
        const bool firstWeekCounts =
            firstWeek == 1 || (firstWeek == 2 && jan1Weekday <= 4) || (firstWeek == 3 && jan1Weekday == 1);
        if (!firstWeekCounts)
            --week;
        if (week > 0)
            return week;
        // Belongs to the last week of the year before.
        --year;
        day = jan1 - 1;
    }
    return 1;
}

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second, Unknown };

// Spaces are removed and ASCII letters lowered, so " YYYY " reads as yyyy.
Interval intervalOf(std::string_view text)
{
    std::string lower;
    for (char c : text)
        if (c != ' ')
            lower.push_back(asciiLower(c));
    if (lower == "yyyy")
        return Interval::Year;
    if (lower == "q")
        return Interval::Quarter;
    if (lower == "m")
        return Interval::Month;
    if (lower == "y")
        return Interval::DayOfYear;
    if (lower == "d")
        return Interval::Day;
    if (lower == "w")
        return Interval::Weekday;
    if (lower == "ww")
        return Interval::Week;
    if (lower == "h")
        return Interval::Hour;
    if (lower == "n")
        return Interval::Minute;
    if (lower == "s")
        return Interval::Second;
    return Interval::Unknown;
}

bool requireInterval(sqlite3_context *ctx, sqlite3_value *v, Interval &out)
{
    if (isNull(v)) {
        sqlite3_result_null(ctx);
        return false;
    }
    const std::string_view text = rawText(v);
    out = intervalOf(text);
    if (out == Interval::Unknown) {
        // Only the first 40 bytes of the text are quoted, which keeps the message short.
        fail(ctx, "unknown interval \"" + std::string(text.substr(0, 40)) + "\"");
        return false;
    }
    return true;
}

// Works on months counted from year 0, so the year and month come out of one floorDiv. The year is
// clamped so the int cast cannot overflow, and resultDate later rejects years Jet cannot hold. The
// day is clamped to the month's length: 2024-01-31 plus 1 month gives total 24289, year 2024,
// month 2, day min(31, 29) = 29.
DateTime addMonths(const DateTime &dt, std::int64_t months)
{
    const std::int64_t total = static_cast<std::int64_t>(dt.year) * 12 + (dt.month - 1) + months;
    DateTime result = dt;
    const std::int64_t year = floorDiv(total, 12);
    result.year = static_cast<int>(std::clamp<std::int64_t>(year, -1, 100000));
    result.month = static_cast<int>(total - year * 12) + 1;
    result.day = std::min(dt.day, jet::daysInMonth(result.year, result.month));
    return result;
}

// ---------------------------------------------------------------------------------------
// Date functions

void jetCDate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_value *v = argv[0];
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        // Unlike requireDate, an out-of-range serial gives Null here rather than an error.
        if (const auto dt = jet::dateTimeOfSerial(sqlite3_value_double(v)))
            resultText(ctx, jet::formatStoredDateTime(*dt));
        else
            sqlite3_result_null(ctx);
        return;
    default: {
        const std::string_view text = rawText(v);
        if (jet::isStoredDateTimeForm(text)) {
            sqlite3_result_value(ctx, v);  // already normalised: no parsing, no copy of ours
            return;
        }
        // Text that parses as no date gives Null, not an error.
        if (const auto dt = jet::parseDateText(text))
            resultText(ctx, jet::formatStoredDateTime(*dt));
        else
            sqlite3_result_null(ctx);
    }
    }
}

// Registered as non-deterministic, so SQLite evaluates it on each call instead of reusing a
// result.
void jetNow(sqlite3_context *ctx, int, sqlite3_value **) { resultDate(ctx, dateTimeOfQt(jet::currentDateTime())); }

void jetDate(sqlite3_context *ctx, int, sqlite3_value **)
{
    DateTime dt = dateTimeOfQt(jet::currentDateTime());
    // Date keeps today's date at midnight.
    dt.hour = dt.minute = dt.second = 0;
    resultDate(ctx, dt);
}

void jetTime(sqlite3_context *ctx, int, sqlite3_value **)
{
    // Only the time fields are copied; the date fields keep DateTime's defaults.
    const DateTime now = dateTimeOfQt(jet::currentDateTime());
    DateTime dt;
    dt.hour = now.hour;
    dt.minute = now.minute;
    dt.second = now.second;
    resultDate(ctx, dt);
}

// One instantiation per field: the pointer to member picks year, month, day, hour, minute or
// second.
template <int DateTime::*Field>
void jetDateField(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    DateTime dt;
    if (requireDate(ctx, argv[0], dt))
        sqlite3_result_int(ctx, dt.*Field);
}

void jetWeekday(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    DateTime dt;
    int firstDay = 1;
    if (!requireDate(ctx, argv[0], dt) || !requireFirstDayOfWeek(ctx, argc, argv, 1, firstDay))
        return;
    sqlite3_result_int(ctx, weekdayFrom(dayNumberOf(dt), firstDay));
}

void jetDateAdd(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Null in any of the three arguments gives Null, before any of them is type-checked.
    if (anyNull(3, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    Interval interval{};
    Number amount;
    DateTime dt;
    if (!requireInterval(ctx, argv[0], interval) || !requireNumber(ctx, argv[1], amount)
        || !requireDate(ctx, argv[2], dt))
        return;
    const double n = amount.value();
    // Far beyond the 9,900 years Jet spans; keeps the arithmetic below in range.
    if (!std::isfinite(n) || std::fabs(n) > 1e11) {
        fail(ctx, "date out of range");
        return;
    }
    // Truncated toward zero, so DateAdd("m", 1.9, d) adds one month and DateAdd("m", -1.9, d)
    // subtracts one.
    const auto whole = static_cast<std::int64_t>(std::trunc(n));
    std::int64_t seconds = 0;
    switch (interval) {
    case Interval::Year:
        resultDate(ctx, addMonths(dt, whole * 12));
        return;
    case Interval::Quarter:
        resultDate(ctx, addMonths(dt, whole * 3));
        return;
    case Interval::Month:
        resultDate(ctx, addMonths(dt, whole));
        return;
    case Interval::Week:
        // Weeks also take the whole part only, in seconds: 7 * 86400 per week.
        seconds = whole * 7 * 86400;
        break;
    case Interval::DayOfYear:
    case Interval::Day:
    case Interval::Weekday:
        // DayOfYear, Day and Weekday all add days; 1.5 days becomes llround(129600.0) = 129600
        // seconds.
        seconds = std::llround(n * 86400.0);
        break;
    case Interval::Hour:
        seconds = std::llround(n * 3600.0);
        break;
    case Interval::Minute:
        seconds = std::llround(n * 60.0);
        break;
    case Interval::Second:
    // Unknown cannot arrive here because requireInterval rejects it; it only keeps the switch
    // complete.
    case Interval::Unknown:
        seconds = std::llround(n);
        break;
    }
    // The sum is turned back into calendar fields, and resultDate rejects anything outside Jet's
    // range.
    resultDate(ctx, jet::dateTimeOfLinearSeconds(jet::linearSeconds(dt) + seconds));
}

void jetDateDiff(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    Interval interval{};
    DateTime a, b;
    int firstDay = 1, firstWeek = 1;
    if (!requireInterval(ctx, argv[0], interval) || !requireDate(ctx, argv[1], a) || !requireDate(ctx, argv[2], b)
        || !requireFirstDayOfWeek(ctx, argc, argv, 3, firstDay)
        || !requireFirstWeekOfYear(ctx, argc, argv, 4, firstWeek))
        return;
    // DateDiff counts boundaries crossed, not elapsed time. The result is negative when b lies
    // before a.
    const std::int64_t dayA = dayNumberOf(a), dayB = dayNumberOf(b);
    const std::int64_t secA = jet::linearSeconds(a), secB = jet::linearSeconds(b);
    std::int64_t result = 0;
    switch (interval) {
    case Interval::Year:
        // Only the years matter: 2023-12-31 to 2024-01-01 gives 1.
        result = b.year - a.year;
        break;
    case Interval::Quarter:
        // Quarters are numbered year * 4 + quarter index, so December to January of the next year
        // is 1.
        result = (b.year * 4 + (b.month - 1) / 3) - (a.year * 4 + (a.month - 1) / 3);
        break;
    case Interval::Month:
        // Months are numbered year * 12 + month, so January 31 to February 1 gives 1.
        result = (b.year * 12 + b.month) - (a.year * 12 + a.month);
        break;
    case Interval::DayOfYear:
    case Interval::Day:
        result = dayB - dayA;
        break;
    case Interval::Weekday:
        result = (dayB - dayA) / 7;  // whole weeks, truncated toward zero
        break;
    case Interval::Week:
        // Days that begin a week (firstDay) in (a, b]: week indexes counted from a day that begins one.
        result = floorDiv(dayB - firstDay, 7) - floorDiv(dayA - firstDay, 7);
        break;
    case Interval::Hour:
        // Counts hour boundaries: 10:59:59 to 11:00:00 gives 1, while 10:00:00 to 10:59:59 gives
        // 0. floorDiv keeps this right for negative linear seconds.
        result = floorDiv(secB, 3600) - floorDiv(secA, 3600);
        break;
    case Interval::Minute:
        result = floorDiv(secB, 60) - floorDiv(secA, 60);
        break;
    case Interval::Second:
    case Interval::Unknown:
        result = secB - secA;
        break;
    }
    sqlite3_result_int64(ctx, result);
}

void jetDatePart(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    Interval interval{};
    DateTime dt;
    int firstDay = 1, firstWeek = 1;
    if (!requireInterval(ctx, argv[0], interval) || !requireDate(ctx, argv[1], dt)
        || !requireFirstDayOfWeek(ctx, argc, argv, 2, firstDay)
        || !requireFirstWeekOfYear(ctx, argc, argv, 3, firstWeek))
        return;
    int result = 0;
    switch (interval) {
    case Interval::Year:
        result = dt.year;
        break;
    case Interval::Quarter:
        result = (dt.month - 1) / 3 + 1;
        break;
    case Interval::Month:
        result = dt.month;
        break;
    case Interval::DayOfYear:
        // 1-based: January 1 gives 1 and February 1 gives 32.
        result = static_cast<int>(dayNumberOf(dt) - jet::dayNumber(dt.year, 1, 1)) + 1;
        break;
    case Interval::Day:
        result = dt.day;
        break;
    case Interval::Weekday:
        result = weekdayFrom(dayNumberOf(dt), firstDay);
        break;
    case Interval::Week:
        result = weekOfYear(dt, firstDay, firstWeek);
        break;
    case Interval::Hour:
        result = dt.hour;
        break;
    case Interval::Minute:
        result = dt.minute;
        break;
    case Interval::Second:
    case Interval::Unknown:
        result = dt.second;
        break;
    }
    sqlite3_result_int(ctx, result);
}

void jetDateSerial(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::int64_t parts[3] = {};
    // All three are tested for Null before any is converted, so a Null anywhere gives Null rather
    // than an error from another argument.
    for (int i = 0; i < 3; ++i) {
        if (isNull(argv[i])) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (!requireInteger(ctx, argv[i], parts[i]))
            return;
        // The arguments are VB Integers.
        if (parts[i] < -32768 || parts[i] > 32767) {
            failOverflow(ctx);
            return;
        }
    }
    std::int64_t year = parts[0];
    // Years 0..29 become 2000..2029 and 30..99 become 1930..1999; 5 gives 2005 and 75 gives 1975.
    // Other years are kept as given.
    if (year >= 0 && year <= 29)
        year += 2000;
    else if (year >= 30 && year <= 99)
        year += 1900;
    // Month and day overflow into the next unit: month 13 is January of the next year,
    // day 0 the last day of the month before.
    const std::int64_t months = year * 12 + (parts[1] - 1);
    // DateSerial(2024, 13, 0): months = 2024 * 12 + 12 = 24300, so firstYear 2025 and firstMonth
    // 1. The day is the day number of 2025-01-01 plus 0 - 1, which is 2024-12-31. Month 0 likewise
    // gives December of the year before.
    const std::int64_t firstYear = floorDiv(months, 12);
    const int firstMonth = static_cast<int>(months - firstYear * 12) + 1;
    const std::int64_t day = jet::dayNumber(static_cast<int>(firstYear), firstMonth, 1) + parts[2] - 1;
    DateTime dt;
    // Only the date fields are set; the time keeps DateTime's defaults before the range check in
    // resultDate.
    jet::dateOfDayNumber(day, dt.year, dt.month, dt.day);
    resultDate(ctx, dt);
}

void jetDateValue(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    DateTime dt;
    if (!requireDate(ctx, argv[0], dt))
        return;
    // Accepts a serial or any date text and drops the time of day.
    dt.hour = dt.minute = dt.second = 0;
    resultDate(ctx, dt);
}

// ---------------------------------------------------------------------------------------
// Format

// A number as decimal digits: value = 0.d1d2d3... x 10^pointPos.
struct DecimalNumber {
    std::string digits;  // no leading or trailing zeros; empty for zero
    // 123.45 has digits "12345" and pointPos 3; 0.05 has digits "5" and pointPos -1.
    int pointPos = 0;
};

// Keeps the rule of DecimalNumber::digits that no zero ends the digits.
void stripTrailingZeros(DecimalNumber &n)
{
    while (!n.digits.empty() && n.digits.back() == '0')
        n.digits.pop_back();
}

// |value| with 15 significant digits, as Jet shows a double.
DecimalNumber decimalOf(double value)
{
    DecimalNumber n;
    // Zero and non-finite values give the empty digits of zero; formatNumber handles non-finite
    // values before reaching this.
    if (value == 0.0 || !std::isfinite(value))
        return n;
    char buffer[40];
    // Scientific form with 14 decimals is 15 significant digits. 2.675 becomes
    // "2.67500000000000e+00", so digits "267500000000000", exponent 0 and pointPos 1, stripped to
    // "2675".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    n.digits.push_back(text[0]);
    // Skips the decimal point at index 1, which the scientific form always writes.
    n.digits.append(text.substr(2, e - 2));
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    // std::from_chars does not accept a leading '+', so it is removed first.
    if (!exponentText.empty() && exponentText.front() == '+')
        exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    n.pointPos = exponent + 1;
    stripTrailingZeros(n);
    return n;
}

DecimalNumber decimalOf(std::int64_t value)
{
    DecimalNumber n;
    if (value == 0)
        return n;
    // The magnitude is taken in unsigned arithmetic, so INT64_MIN is negated without overflow.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
    n.digits.assign(buffer, result.ptr);
    // 1200 gives digits "12" after stripping and pointPos 4.
    n.pointPos = static_cast<int>(n.digits.size());
    stripTrailingZeros(n);
    return n;
}

// Rounds to `fractionDigits` decimals, ties away from zero.
void roundToFraction(DecimalNumber &n, int fractionDigits)
{
    // keep is how many digits survive. For digits "2675", pointPos 1 and 2 decimals, keep is 3;
    // digit '5' rounds up, giving "268", that is 2.68.
    const long long keep = static_cast<long long>(n.pointPos) + fractionDigits;
    if (keep >= static_cast<long long>(n.digits.size()))
        return;
    // The first dropped digit lies left of the first digit, so the value is below half a unit of
    // the last kept place and rounds to zero.
    if (keep < 0) {
        n.digits.clear();
        return;
    }
    const bool up = n.digits[static_cast<std::size_t>(keep)] >= '5';
    n.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        std::size_t i = n.digits.size();
        // Carries through nines. 9.996 to 2 decimals keeps "999", which carries to "000". A
        // leading 1 with pointPos 2 gives "1000", stripped to "1", so the value is 10.
        while (i > 0 && n.digits[i - 1] == '9') {
            n.digits[i - 1] = '0';
            --i;
        }
        if (i == 0) {
            n.digits.insert(n.digits.begin(), '1');
            ++n.pointPos;
        } else {
            ++n.digits[i - 1];
        }
    }
    stripTrailingZeros(n);
}

std::string integerDigits(const DecimalNumber &n)
{
    // Values below 1 have no integer digits; the caller pads them from the pattern.
    if (n.digits.empty() || n.pointPos <= 0)
        return {};
    const auto count = static_cast<std::size_t>(n.pointPos);
    std::string text = n.digits.substr(0, std::min(count, n.digits.size()));
    // Digits shorter than pointPos are padded with zeros: "12" with pointPos 4 is "1200".
    if (count > n.digits.size())
        text.append(count - n.digits.size(), '0');
    return text;
}

std::string fractionDigits(const DecimalNumber &n, int count)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const long long index = static_cast<long long>(n.pointPos) + i;
        // Reads the digit at pointPos + i and uses zero outside the digits. "5" with pointPos -1
        // and count 3 gives "050".
        text.push_back(index >= 0 && index < static_cast<long long>(n.digits.size())
                           ? n.digits[static_cast<std::size_t>(index)]
                           : '0');
    }
    return text;
}

// Splits a format at ";" outside quotes and escapes.
std::vector<std::string_view> formatSections(std::string_view fmt)
{
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == '"') {
            const std::size_t close = fmt.find('"', i + 1);
            // An unclosed quote runs to the end, so a ';' after it never splits.
            i = close == std::string_view::npos ? fmt.size() : close;
        } else if (fmt[i] == '\\') {
            // A backslash hides the next character, including ';'.
            ++i;
        } else if (fmt[i] == ';') {
            sections.push_back(fmt.substr(start, i - start));
            start = i + 1;
        }
    }
    // There is always at least one section, even for an empty format.
    sections.push_back(fmt.substr(start));
    return sections;
}

// Reads the literal at `i` (a quoted text, an escaped character or a plain character) into
// `out` and moves `i` past it.
void readLiteral(std::string_view fmt, std::size_t &i, std::string &out)
{
    if (fmt[i] == '"') {
        const std::size_t close = fmt.find('"', i + 1);
        const std::size_t end = close == std::string_view::npos ? fmt.size() : close;
        out.append(fmt.substr(i + 1, end - i - 1));
        // An unclosed quote takes the rest of the format.
        i = end == fmt.size() ? end : end + 1;
        return;
    }
    if (fmt[i] == '\\') {
        ++i;
        // A backslash at the very end adds nothing.
        if (i >= fmt.size())
            return;
    }
    // Copies a whole UTF-8 character, so multi-byte literals are never split. The length is cut to
    // the bytes left for a truncated sequence.
    const std::size_t length = std::min(utf8SequenceLength(fmt[i]), fmt.size() - i);
    out.append(fmt.substr(i, length));
    i += length;
}

struct NumberPattern {
    enum class Kind { Zero, Hash, Literal, Comma };
    struct Part {
        Kind kind;
        std::string text;
    };
    // Parts of the integer digits, the fraction and the exponent, in pattern order. Each
    // placeholder is a Zero or a Hash, and neighbouring literal text is merged into one part.
    std::vector<Part> integerParts, fractionParts, exponentParts;
    bool hasPoint = false;
    bool grouping = false;
    bool hasExponent = false;
    bool exponentAlwaysSigned = false;
    char exponentLetter = 'E';
    // The count of commas after the last integer placeholder; each divides the value by 1000.
    int thousandsScale = 0;
    // The count of '%' characters; each multiplies the value by 100.
    int percentCount = 0;
};

bool isPlaceholder(const NumberPattern::Part &part)
{
    return part.kind == NumberPattern::Kind::Zero || part.kind == NumberPattern::Kind::Hash;
}

NumberPattern parseNumberPattern(std::string_view fmt)
{
    using Kind = NumberPattern::Kind;
    NumberPattern p;
    // Points at the part list being filled. It switches to the fraction at the first '.' and to
    // the exponent at E+ or E-.
    std::vector<NumberPattern::Part> *parts = &p.integerParts;
    auto addLiteral = [&](std::string text) {
        if (!parts->empty() && parts->back().kind == Kind::Literal)
            parts->back().text += text;
        else
            parts->push_back({Kind::Literal, std::move(text)});
    };
    std::size_t i = 0;
    while (i < fmt.size()) {
        const char c = fmt[i];
        if (c == '0' || c == '#') {
            parts->push_back({c == '0' ? Kind::Zero : Kind::Hash, {}});
            ++i;
        } else if (c == '.' && parts == &p.integerParts) {
            p.hasPoint = true;
            parts = &p.fractionParts;
            ++i;
        } else if (c == ',') {
            // Commas outside the integer part are dropped.
            if (parts == &p.integerParts)
                parts->push_back({Kind::Comma, {}});
            ++i;
        } else if ((c == 'E' || c == 'e') && i + 1 < fmt.size() && (fmt[i + 1] == '+' || fmt[i + 1] == '-')
                   && parts != &p.exponentParts) {
            p.hasExponent = true;
            p.exponentLetter = c;
            p.exponentAlwaysSigned = fmt[i + 1] == '+';
            parts = &p.exponentParts;
            i += 2;
        } else if (c == '%') {
            ++p.percentCount;
            addLiteral("%");
            ++i;
        } else {
            std::string literal;
            readLiteral(fmt, i, literal);
            addLiteral(std::move(literal));
        }
    }
    // A comma with a digit placeholder after it groups thousands; commas after the last
    // placeholder of the integer part divide by 1000 each.
    std::vector<NumberPattern::Part> integerParts;
    for (std::size_t k = 0; k < p.integerParts.size(); ++k) {
        if (p.integerParts[k].kind != Kind::Comma) {
            integerParts.push_back(std::move(p.integerParts[k]));
            continue;
        }
        // "#,##0,," has placeholders after its first comma, so it groups thousands. Its last two
        // commas have none after them, so thousandsScale is 2 and 1234567 is shown as 1.
        const bool placeholderFollows = std::any_of(p.integerParts.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                                                    p.integerParts.end(), isPlaceholder);
        if (placeholderFollows)
            p.grouping = true;
        else
            ++p.thousandsScale;
    }
    p.integerParts = std::move(integerParts);
    return p;
}

std::string groupThousands(const std::string &digits)
{
    std::string grouped;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Puts a comma before each position where a multiple of three digits remains: "1234567"
        // gives "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            grouped.push_back(',');
        grouped.push_back(digits[i]);
    }
    return grouped;
}

void renderIntegerPart(const NumberPattern &p, const std::string &digits, std::string &out)
{
    const auto &parts = p.integerParts;
    const auto first = std::find_if(parts.begin(), parts.end(), isPlaceholder);
    if (first == parts.end()) {
        // No placeholder: literals only, the digits go before the point if there is one.
        for (const auto &part : parts)
            out += part.text;
        if (p.hasPoint || p.hasExponent)
            out += digits;
        return;
    }
    // Points at the last placeholder of the integer part.
    const auto last = std::find_if(parts.rbegin(), parts.rend(), isPlaceholder).base() - 1;
    // Literals stand between the first and last placeholders, as in "00-00".
    const bool interleaved = std::any_of(first, last, [](const auto &part) { return !isPlaceholder(part); });
    // Simple form: literals before the first placeholder, then all the digits, then the
    // non-placeholder parts after the first placeholder.
    if (!interleaved || p.grouping) {
        for (auto it = parts.begin(); it != first; ++it)
            out += it->text;
        out += p.grouping ? groupThousands(digits) : digits;
        for (auto it = first; it != parts.end(); ++it)
            if (!isPlaceholder(*it))
                out += it->text;
        return;
    }
    // Literals between the placeholders ("00-00"): fill the placeholders from the right,
    // the leftmost one taking whatever digits remain.
    std::string remaining = digits;
    std::vector<std::string> pieces;
    // For "00-00" and digits "12345", walking right to left: the last two placeholders take "5"
    // and "4", the literal adds "-", the next placeholder takes "3", and the first placeholder
    // takes "12". The pieces reversed give "123-45".
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!isPlaceholder(*it)) {
            pieces.push_back(it->text);
        } else if (it.base() - 1 == first) {
            pieces.push_back(remaining);
            remaining.clear();
        } else if (!remaining.empty()) {
            pieces.emplace_back(1, remaining.back());
            remaining.pop_back();
        }
    }
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        out += *it;
}

std::string renderNumber(const NumberPattern &p, DecimalNumber n, bool minus)
{
    if (!n.digits.empty())
        n.pointPos += 2 * p.percentCount - 3 * p.thousandsScale;

    int integerPlaceholders = 0, minIntegerDigits = 0;
    for (const auto &part : p.integerParts) {
        if (!isPlaceholder(part))
            continue;
        ++integerPlaceholders;
        // Every placeholder from the first '0' rightward must show a digit: "#,##0" needs 1 digit,
        // "#0#" needs 2 and "00#" needs 3.
        if (part.kind == NumberPattern::Kind::Zero || minIntegerDigits > 0)
            ++minIntegerDigits;
    }
    int fractionPlaceholders = 0, minFractionDigits = 0;
    for (const auto &part : p.fractionParts) {
        if (!isPlaceholder(part))
            continue;
        ++fractionPlaceholders;
        if (part.kind == NumberPattern::Kind::Zero)
            minFractionDigits = fractionPlaceholders;
    }

    int exponent = 0;
    if (p.hasExponent && !n.digits.empty()) {
        // Shifts the point so the integer part has as many digits as integer placeholders. 12345
        // with "0.00E+00" gets exponent 4, and rounding "12345" to two decimals gives 1.23E+04.
        exponent = n.pointPos - integerPlaceholders;
        n.pointPos = integerPlaceholders;
        roundToFraction(n, fractionPlaceholders);
        // Rounding can add a digit: 9.999 rounds to "1" with pointPos 2. The point is moved back
        // and the exponent raised, which gives 1.00E+01.
        if (n.pointPos > integerPlaceholders) {
            n.pointPos = integerPlaceholders;
            ++exponent;
        }
    } else {
        roundToFraction(n, fractionPlaceholders);
    }

    std::string integerText = integerDigits(n);
    if (static_cast<int>(integerText.size()) < minIntegerDigits)
        integerText.insert(0, static_cast<std::size_t>(minIntegerDigits) - integerText.size(), '0');
    std::string fractionText = fractionDigits(n, fractionPlaceholders);
    // Trailing zeros in '#' places are dropped, down to the digits '0' requires.
    while (static_cast<int>(fractionText.size()) > minFractionDigits && fractionText.back() == '0')
        fractionText.pop_back();

    std::string out;
    // The caller decides the sign, so a negative value that rounds to zero still shows "-".
    if (minus)
        out.push_back('-');
    renderIntegerPart(p, integerText, out);
    if (p.hasPoint)
        out.push_back('.');
    std::size_t next = 0;
    for (const auto &part : p.fractionParts) {
        if (!isPlaceholder(part))
            out += part.text;
        else if (next < fractionText.size())
            out.push_back(fractionText[next++]);
    }
    if (p.hasExponent) {
        out.push_back(p.exponentLetter);
        if (exponent < 0)
            out.push_back('-');
        else if (p.exponentAlwaysSigned)
            out.push_back('+');
        // Each '0' after the E demands one exponent digit; shorter exponents are padded with
        // zeros.
        int minExponentDigits = 0;
        for (const auto &part : p.exponentParts)
            if (part.kind == NumberPattern::Kind::Zero)
                ++minExponentDigits;
        std::string exponentText = jet::numberText(static_cast<std::int64_t>(std::abs(exponent)));
        if (static_cast<int>(exponentText.size()) < minExponentDigits)
            exponentText.insert(0, static_cast<std::size_t>(minExponentDigits) - exponentText.size(), '0');
        out += exponentText;
        for (const auto &part : p.exponentParts)
            if (!isPlaceholder(part))
                out += part.text;
    }
    return out;
}

struct NumberSection {
    // Records an empty section text, which formatNumber skips in favour of the first section.
    bool empty = true;
    NumberPattern pattern;
};

// Sections: one for all values, or positive;negative[;zero]. An empty section falls back
// to the first, which then writes the minus sign itself.
std::string formatNumber(const std::vector<NumberSection> &sections, const Number &value)
{
    const double v = value.value();
    // NaN and infinities get their Jet text instead of a pattern.
    if (!value.isInteger && !std::isfinite(v))
        return jet::numberText(v);
    const bool negative = value.isInteger ? value.integer < 0 : v < 0;
    // A double -0.0 counts as zero and not as negative.
    const bool zero = value.isInteger ? value.integer == 0 : v == 0;
    const NumberPattern *pattern = &sections[0].pattern;
    bool minus = negative;
    // The zero section applies only when there are three sections and the third is not empty.
    if (zero && sections.size() >= 3 && !sections[2].empty) {
        pattern = &sections[2].pattern;
    } else if (negative && sections.size() >= 2 && !sections[1].empty) {
        pattern = &sections[1].pattern;
        // The negative section writes its own sign. With "¥#,##0.00;¥-#,##0.00", -1234.5 gives
        // "¥-1,234.50", since decimalOf always takes the magnitude.
        minus = false;
    }
    return renderNumber(*pattern, value.isInteger ? decimalOf(value.integer) : decimalOf(v), minus);
}

// --- dates

enum class DateToken {
    Literal,
    GeneralDate,
    Day,
    Day2,
    DayAbbrev,
    DayName,
    ShortDate,
    LongDate,
    Weekday,
    WeekOfYear,
    Month,
    Month2,
    MonthAbbrev,
    MonthName,
    Quarter,
    DayOfYear,
    Year2,
    Year4,
    Hour,
    Hour2,
    Minute,
    Minute2,
    Second,
    Second2,
    LongTime,
    // The four AM/PM tokens from here to AmPmLocale must stay last and in this order, because
    // formatDate tests the range from AmPmUpper to AmPmLocale.
    AmPmUpper,
    AmPmLower,
    APUpper,
    APLower,
    AmPmLocale,
};

struct DateFormatToken {
    DateToken kind;
    // Set only for Literal tokens.
    std::string literal;
};

// Counts the letter at i repeated without regard to case: "MMmm" is 4.
std::size_t runLength(std::string_view fmt, std::size_t i)
{
    const char c = asciiLower(fmt[i]);
    std::size_t n = 0;
    while (i + n < fmt.size() && asciiLower(fmt[i + n]) == c)
        ++n;
    return n;
}

// `at` must not exceed the text's size, since the size check subtracts it without a sign.
bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view prefix)
{
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t k = 0; k < prefix.size(); ++k)
        if (asciiLower(text[at + k]) != asciiLower(prefix[k]))
            return false;
    return true;
}

std::vector<DateFormatToken> tokenizeDateFormat(std::string_view fmt)
{
    std::vector<DateFormatToken> tokens;
    auto add = [&](DateToken kind, std::size_t &i, std::size_t length) {
        tokens.push_back({kind, {}});
        i += length;
    };
    // After h or hh, an 'm' run of one or two means minutes. Literals in between do not end this,
    // so "hh:mm" gives minutes.
    bool afterHour = false;
    std::size_t i = 0;
    while (i < fmt.size()) {
        const char c = asciiLower(fmt[i]);
        const std::size_t run = runLength(fmt, i);
        const std::size_t before = tokens.size();
        switch (c) {
        case 'y':
            // Runs of four or more give Year4 for four letters; runs of two or three give Year2.
            // The letters left over start new tokens, so "yyy" is Year2 followed by DayOfYear.
            if (run >= 4)
                add(DateToken::Year4, i, 4);
            else if (run >= 2)
                add(DateToken::Year2, i, 2);
            else
                add(DateToken::DayOfYear, i, 1);
            break;
        case 'm':
            // Outside hour reach, "mmmm" gives the month name and "mmm" the short month; "m" and
            // "mm" are the month number.
            if (afterHour && run <= 2)
                add(run == 2 ? DateToken::Minute2 : DateToken::Minute, i, run);
            else if (run >= 4)
                add(DateToken::MonthName, i, 4);
            else
                add(run == 3 ? DateToken::MonthAbbrev : (run == 2 ? DateToken::Month2 : DateToken::Month), i, run);
            break;
        case 'd': {
            static constexpr DateToken kinds[] = {DateToken::Day,     DateToken::Day2,      DateToken::DayAbbrev,
                                                  DateToken::DayName, DateToken::ShortDate, DateToken::LongDate};
            // Runs longer than six split: the first six letters give LongDate and the rest start
            // again.
            const std::size_t length = std::min<std::size_t>(run, 6);
            add(kinds[length - 1], i, length);
            break;
        }
        case 'h':
            add(run >= 2 ? DateToken::Hour2 : DateToken::Hour, i, run >= 2 ? 2 : 1);
            break;
        case 'n':
            add(run >= 2 ? DateToken::Minute2 : DateToken::Minute, i, run >= 2 ? 2 : 1);
            break;
        case 's':
            add(run >= 2 ? DateToken::Second2 : DateToken::Second, i, run >= 2 ? 2 : 1);
            break;
        case 'q':
            add(DateToken::Quarter, i, 1);
            break;
        case 'w':
            add(run >= 2 ? DateToken::WeekOfYear : DateToken::Weekday, i, run >= 2 ? 2 : 1);
            break;
        case 'c':
            add(DateToken::GeneralDate, i, 1);
            break;
        case 't':
            // Only "ttttt" is a token; shorter runs of t fall through to the literal handling
            // below.
            if (run >= 5) {
                add(DateToken::LongTime, i, 5);
                break;
            }
            [[fallthrough]];
        default:
            if (startsWithIgnoringCase(fmt, i, "am/pm")) {
                // The case of the first letter decides the output: "AM/PM" and "Am/pm" write upper
                // case, while "am/pm" writes lower case.
                add(fmt[i] == 'a' ? DateToken::AmPmLower : DateToken::AmPmUpper, i, 5);
            } else if (startsWithIgnoringCase(fmt, i, "a/p")) {
                add(fmt[i] == 'a' ? DateToken::APLower : DateToken::APUpper, i, 3);
            } else if (startsWithIgnoringCase(fmt, i, "ampm")) {
                add(DateToken::AmPmLocale, i, 4);
            } else {
                std::string literal;
                readLiteral(fmt, i, literal);
                if (!tokens.empty() && tokens.back().kind == DateToken::Literal)
                    tokens.back().literal += literal;
                else
                    tokens.push_back({DateToken::Literal, std::move(literal)});
                continue;  // a literal does not end the hour's reach over "m"
            }
        }
        // A token was added, so afterHour now reflects that token alone; anything but h or hh
        // clears it.
        if (tokens.size() > before) {
            const DateToken kind = tokens.back().kind;
            afterHour = kind == DateToken::Hour || kind == DateToken::Hour2;
        }
    }
    return tokens;
}

void appendPadded(std::string &out, int value, int width)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const auto length = static_cast<int>(result.ptr - buffer);
    // Pads with leading zeros up to width; a wider number is written whole.
    for (int k = length; k < width; ++k)
        out.push_back('0');
    out.append(buffer, result.ptr);
}

// Indexed by sundayBasedWeekday - 1, so Sunday is first.
constexpr const char *kDayAbbrevs[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
constexpr const char *kDayNames[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
// Indexed by month - 1.
constexpr const char *kMonthNames[] = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                       "七月", "八月", "九月", "十月", "十一月", "十二月"};

// The same layout as the Short Date named format, yyyy-mm-dd.
void appendShortDate(std::string &out, const DateTime &dt)
{
    appendPadded(out, dt.year, 4);
    out.push_back('-');
    appendPadded(out, dt.month, 2);
    out.push_back('-');
    appendPadded(out, dt.day, 2);
}

void appendLongTime(std::string &out, const DateTime &dt)
{
    appendPadded(out, dt.hour, 2);
    out.push_back(':');
    appendPadded(out, dt.minute, 2);
    out.push_back(':');
    appendPadded(out, dt.second, 2);
}

// Jet's general date: the date alone at midnight, the time alone on day 0.
void appendGeneralDate(std::string &out, const DateTime &dt)
{
    // Day zero is 1899-12-30, where a time without a date lies. At day zero only the time is
    // written, so 1899-12-30 00:00:00 gives "00:00:00".
    const bool dayZero = dt.year == 1899 && dt.month == 12 && dt.day == 30;
    const bool midnight = dt.hour == 0 && dt.minute == 0 && dt.second == 0;
    if (dayZero) {
        appendLongTime(out, dt);
        return;
    }
    appendShortDate(out, dt);
    if (!midnight) {
        out.push_back(' ');
        appendLongTime(out, dt);
    }
}

std::string formatDate(const std::vector<DateFormatToken> &tokens, const DateTime &dt)
{
    // Any AM/PM token anywhere makes every hour token use the 12-hour clock.
    const bool twelveHour = std::any_of(tokens.begin(), tokens.end(), [](const DateFormatToken &t) {
        return t.kind >= DateToken::AmPmUpper && t.kind <= DateToken::AmPmLocale;
    });
    // 0 and 12 become 12, and 13 becomes 1.
    const int hour = twelveHour ? (dt.hour % 12 == 0 ? 12 : dt.hour % 12) : dt.hour;
    const bool pm = dt.hour >= 12;
    const std::int64_t day = dayNumberOf(dt);
    std::string out;
    for (const auto &token : tokens) {
        switch (token.kind) {
        case DateToken::Literal:
            out += token.literal;
            break;
        case DateToken::GeneralDate:
            appendGeneralDate(out, dt);
            break;
        case DateToken::Day:
            appendPadded(out, dt.day, 1);
            break;
        case DateToken::Day2:
            appendPadded(out, dt.day, 2);
            break;
        case DateToken::DayAbbrev:
            out += kDayAbbrevs[sundayBasedWeekday(day) - 1];
            break;
        case DateToken::DayName:
            out += kDayNames[sundayBasedWeekday(day) - 1];
            break;
        case DateToken::ShortDate:
            appendShortDate(out, dt);
            break;
        case DateToken::LongDate:
            appendPadded(out, dt.year, 4);
            out += "年";
            appendPadded(out, dt.month, 1);
            out += "月";
            appendPadded(out, dt.day, 1);
            out += "日";
            break;
        case DateToken::Weekday:
            appendPadded(out, sundayBasedWeekday(day), 1);
            break;
        case DateToken::WeekOfYear:
            // Always counted with Sunday first and the week of January 1 as week 1.
            appendPadded(out, weekOfYear(dt, 1, 1), 1);
            break;
        case DateToken::Month:
            appendPadded(out, dt.month, 1);
            break;
        case DateToken::Month2:
            appendPadded(out, dt.month, 2);
            break;
        case DateToken::MonthAbbrev:
            // The short month is the number with 月, for example "3月".
            appendPadded(out, dt.month, 1);
            out += "月";
            break;
        case DateToken::MonthName:
            out += kMonthNames[dt.month - 1];
            break;
        case DateToken::Quarter:
            appendPadded(out, (dt.month - 1) / 3 + 1, 1);
            break;
        case DateToken::DayOfYear:
            appendPadded(out, static_cast<int>(day - jet::dayNumber(dt.year, 1, 1)) + 1, 1);
            break;
        case DateToken::Year2:
            // Year2 is the year modulo 100 in two digits, so 2005 gives "05".
            appendPadded(out, dt.year % 100, 2);
            break;
        case DateToken::Year4:
            appendPadded(out, dt.year, 1);
            break;
        case DateToken::Hour:
            appendPadded(out, hour, 1);
            break;
        case DateToken::Hour2:
            appendPadded(out, hour, 2);
            break;
        case DateToken::Minute:
            appendPadded(out, dt.minute, 1);
            break;
        case DateToken::Minute2:
            appendPadded(out, dt.minute, 2);
            break;
        case DateToken::Second:
            appendPadded(out, dt.second, 1);
            break;
        case DateToken::Second2:
            appendPadded(out, dt.second, 2);
            break;
        case DateToken::LongTime:
            appendLongTime(out, dt);
            break;
        case DateToken::AmPmUpper:
            out += pm ? "PM" : "AM";
            break;
        case DateToken::AmPmLower:
            out += pm ? "pm" : "am";
            break;
        case DateToken::APUpper:
            out += pm ? "P" : "A";
            break;
        case DateToken::APLower:
            out += pm ? "p" : "a";
            break;
        case DateToken::AmPmLocale:
            out += pm ? "下午" : "上午";
            break;
        }
    }
    return out;
}

// Named formats, in the forms of a Chinese system whose short date is yyyy-MM-dd.
enum class NamedKind { None, Date, Number, GeneralNumber, YesNo, TrueFalse, OnOff };

struct NamedFormat {
    std::string_view name;
    NamedKind kind;
    // The pattern a name stands for. It is empty for the kinds writeFormatted writes without a
    // pattern.
    std::string_view pattern;
};

// Names match whole and without regard to case. Their patterns are compiled like a user's format.
constexpr NamedFormat kNamedFormats[] = {
    {"General Date", NamedKind::Date, "c"},
    {"Long Date", NamedKind::Date, "dddddd"},
    {"Medium Date", NamedKind::Date, "yy-mm-dd"},
    {"Short Date", NamedKind::Date, "yyyy-mm-dd"},
    {"Long Time", NamedKind::Date, "hh:nn:ss"},
    {"Medium Time", NamedKind::Date, "hh:nn AM/PM"},
    {"Short Time", NamedKind::Date, "hh:nn"},
    {"General Number", NamedKind::GeneralNumber, ""},
    {"Currency", NamedKind::Number, "¥#,##0.00;¥-#,##0.00"},
    {"Fixed", NamedKind::Number, "0.00"},
    {"Standard", NamedKind::Number, "#,##0.00"},
    {"Percent", NamedKind::Number, "0.00%"},
    {"Scientific", NamedKind::Number, "0.00E+00"},
    {"Yes/No", NamedKind::YesNo, ""},
    {"True/False", NamedKind::TrueFalse, ""},
    {"On/Off", NamedKind::OnOff, ""},
};

const NamedFormat *namedFormat(std::string_view fmt)
{
    for (const auto &named : kNamedFormats)
        if (named.name.size() == fmt.size() && startsWithIgnoringCase(fmt, 0, named.name))
            return &named;
    return nullptr;
}

// A format pattern read once per statement (SQLite keeps it with the constant argument).
struct CompiledFormat {
    NamedKind named = NamedKind::None;
    bool asDate = false;
    // Date tokens come from the first section only; numbers use every section.
    std::vector<DateFormatToken> dateTokens;  // of the first section, when asDate
    std::vector<NumberSection> numberSections;
};

std::unique_ptr<CompiledFormat> compileFormat(std::string_view fmt)
{
    auto compiled = std::make_unique<CompiledFormat>();
    if (const NamedFormat *named = namedFormat(fmt)) {
        compiled->named = named->kind;
        fmt = named->pattern;
    }
    const auto sections = formatSections(fmt);
    // Named number formats skip date tokenising, so "Fixed", which stands for "0.00", is never
    // read as a date.
    if (compiled->named == NamedKind::None || compiled->named == NamedKind::Date) {
        // Jet decides by the pattern: any date token makes it a date format.
        compiled->dateTokens = tokenizeDateFormat(sections[0]);
        // A single non-literal token makes the whole format a date format: "yyyy" is a date and
        // "0.00" is not.
        compiled->asDate = std::any_of(compiled->dateTokens.begin(), compiled->dateTokens.end(),
                                       [](const DateFormatToken &t) { return t.kind != DateToken::Literal; });
        if (!compiled->asDate)
            compiled->dateTokens.clear();
    }
    if (!compiled->asDate) {
        // Every section is kept, including empty ones. formatSections always returns at least one,
        // so numberSections[0] exists for formatNumber.
        for (std::string_view section : sections)
            compiled->numberSections.push_back({section.empty(), parseNumberPattern(section)});
    }
    return compiled;
}

void writeFormatted(sqlite3_context *ctx, const CompiledFormat &compiled, const Number &number,
                    std::optional<DateTime> date);

// Destructor handed to SQLite with the auxiliary data.
void deleteCompiledFormat(void *compiled) { delete static_cast<CompiledFormat *>(compiled); }

void jetFormat(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    sqlite3_value *x = argv[0];
    if (isNull(x)) {
        sqlite3_result_null(ctx);
        return;
    }
    // A missing or Null format reads as empty.
    std::string_view fmt = argc >= 2 && !isNull(argv[1]) ? rawText(argv[1]) : std::string_view();
    const int type = sqlite3_value_type(x);
    // Without a format, Format behaves like CStr.
    if (fmt.empty()) {
        // CStr: texts pass unchanged, numbers take their Jet text.
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            std::string storage;
            resultText(ctx, textOf(x, storage));
        } else {
            sqlite3_result_value(ctx, x);
        }
        return;
    }

    Number number;
    std::optional<DateTime> date;
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        numberOf(x, number);
    } else if (type == SQLITE_TEXT) {
        const std::string_view text = rawText(x);
        // The stored date form is tried first, so such text is formatted as a date; its serial is
        // kept for number patterns.
        if (jet::isStoredDateTimeForm(text)) {
            date = jet::parseDateText(text);
            number.real = jet::serialOf(*date);
        } else if (const auto parsed = jet::parseNumericText(text)) {
            number.real = *parsed;
        } else if ((date = jet::parseDateText(text))) {
            number.real = jet::serialOf(*date);
        } else {
            sqlite3_result_value(ctx, x);  // neither number nor date: Format leaves it as it is
            return;
        }
    } else {
        // Blobs are returned unchanged.
        sqlite3_result_value(ctx, x);
        return;
    }

    // SQLite keeps the auxiliary data of argument 1 while the format argument stays the same, so a
    // constant format is compiled once per statement.
    auto *compiled = static_cast<CompiledFormat *>(sqlite3_get_auxdata(ctx, 1));
    std::unique_ptr<CompiledFormat> fresh;
    if (!compiled) {
        fresh = compileFormat(fmt);
        compiled = fresh.get();
    }
    writeFormatted(ctx, *compiled, number, date);
    // Handed over last: SQLite may free it at once when the pattern is not a constant.
    if (fresh)
        sqlite3_set_auxdata(ctx, 1, fresh.release(), deleteCompiledFormat);
}

void writeFormatted(sqlite3_context *ctx, const CompiledFormat &compiled, const Number &number,
                    std::optional<DateTime> date)
{
    if (compiled.asDate) {
        // A number under a date pattern is read as a date serial.
        if (!date)
            date = jet::dateTimeOfSerial(number.value());
        if (!date) {
            fail(ctx, "date out of range");
            return;
        }
        resultText(ctx, formatDate(compiled.dateTokens, *date));
        return;
    }
    switch (compiled.named) {
    case NamedKind::GeneralNumber:
        // General Number writes the value as CStr would, so numeric text becomes its double's
        // text.
        resultText(ctx, number.isInteger ? jet::numberText(number.integer) : jet::numberText(number.real));
        return;
    case NamedKind::YesNo:
        // Yes/No, True/False and On/Off test only whether the value is non-zero.
        resultText(ctx, number.value() != 0 ? std::string_view("Yes") : std::string_view("No"));
        return;
    case NamedKind::TrueFalse:
        resultText(ctx, number.value() != 0 ? std::string_view("True") : std::string_view("False"));
        return;
    case NamedKind::OnOff:
        resultText(ctx, number.value() != 0 ? std::string_view("On") : std::string_view("Off"));
        return;
    default:
        resultText(ctx, formatNumber(compiled.numberSections, number));
    }
}

// ---------------------------------------------------------------------------------------
// Conversions and arithmetic

void jetConcat(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    std::string result;
    std::string storage;
    bool anyValue = false;
    // Null arguments are skipped, and the result is Null only when every argument is Null or none
    // are given. Reusing `storage` works because each text is appended before the next conversion
    // overwrites it.
    for (int i = 0; i < argc; ++i) {
        if (isNull(argv[i]))
            continue;
        anyValue = true;
        result += textOf(argv[i], storage);
    }
    if (anyValue)
        resultText(ctx, result);
    else
        sqlite3_result_null(ctx);
}

// Null and text pass unchanged; numbers get their Jet text.
void jetCStr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        std::string storage;
        resultText(ctx, textOf(argv[0], storage));
    } else {
        sqlite3_result_value(ctx, argv[0]);
    }
}

template <std::int64_t Min, std::int64_t Max>
void jetCWhole(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Number n;
    if (!requireNumber(ctx, argv[0], n))
        return;
    // Doubles round half to even: CInt(2.5) is 2, and CInt(32767.5) is 32768, which overflows.
    const double rounded = n.isInteger ? 0.0 : jet::roundHalfEven(n.real);
    // The negated range test also fails NaN, so NaN reports Overflow.
    if (n.isInteger ? (n.integer < Min || n.integer > Max) : !(rounded >= Min && rounded <= Max)) {
        failOverflow(ctx);
        return;
    }
    sqlite3_result_int64(ctx, n.isInteger ? n.integer : static_cast<std::int64_t>(rounded));
}

void jetCDbl(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Number n;
    if (requireNumber(ctx, argv[0], n))
        sqlite3_result_double(ctx, n.value());
}

// Text "true" or "false", surrounded by spaces or not and in any case, is read directly. Anything
// else must be a number: non-zero gives 1, zero gives 0, and "yes" is a type mismatch.
void jetCBool(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_value *v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
        std::string_view text = rawText(v);
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        if (text.size() == 4 && startsWithIgnoringCase(text, 0, "true")) {
            sqlite3_result_int(ctx, 1);
            return;
        }
        if (text.size() == 5 && startsWithIgnoringCase(text, 0, "false")) {
            sqlite3_result_int(ctx, 0);
            return;
        }
    }
    Number n;
    if (requireNumber(ctx, v, n))
        sqlite3_result_int(ctx, n.value() != 0 ? 1 : 0);
}

// Integers pass unchanged. Doubles use the rounding given: Int(-2.5) is -3 with floor, and
// Fix(-2.5) is -2 with trunc.
template <double (*Rounding)(double)>
void jetWholePart(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Number n;
    if (!requireNumber(ctx, argv[0], n))
        return;
    if (n.isInteger)
        sqlite3_result_int64(ctx, n.integer);
    else
        sqlite3_result_double(ctx, Rounding(n.real));
}

// Plain functions give the template one non-overloaded address each.
double floorOf(double v) { return std::floor(v); }
double truncOf(double v) { return std::trunc(v); }

void jetRound(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    Number n;
    std::int64_t places = 0;
    if (!requireNumber(ctx, argv[0], n) || (argc >= 2 && !requireInteger(ctx, argv[1], places)))
        return;
    // Negative decimal places are rejected.
    if (places < 0) {
        failInvalidArgument(ctx);
        return;
    }
    // An integer already has no decimals to round.
    if (n.isInteger) {
        sqlite3_result_int64(ctx, n.integer);
        return;
    }
    if (places == 0) {
        sqlite3_result_double(ctx, jet::roundHalfEven(n.real));
        return;
    }
    // Powers of ten are exact up to 1e22; beyond that a double has no such decimals anyway.
    if (places > 22) {
        sqlite3_result_double(ctx, n.real);
        return;
    }
    const double scale = std::pow(10.0, static_cast<double>(places));
    const double scaled = n.real * scale;
    // When scaling overflows to infinity, the value comes back unchanged.
    sqlite3_result_double(ctx, std::isfinite(scaled) ? jet::roundHalfEven(scaled) / scale : n.real);
}

void jetSgn(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Number n;
    if (!requireNumber(ctx, argv[0], n))
        return;
    const double v = n.value();
    // Returns an integer sign whether the argument was an integer or a double.
    sqlite3_result_int(ctx, v > 0 ? 1 : (v < 0 ? -1 : 0));
}

void jetSqr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Number n;
    if (!requireNumber(ctx, argv[0], n))
        return;
    // The square root of a negative number is an invalid argument, not NaN.
    if (n.value() < 0) {
        failInvalidArgument(ctx);
        return;
    }
    sqlite3_result_double(ctx, std::sqrt(n.value()));
}

void jetPow(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(2, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    Number base, exponent;
    if (!requireNumber(ctx, argv[0], base) || !requireNumber(ctx, argv[1], exponent))
        return;
    // Zero to a negative power reports division by zero, not infinity.
    if (base.value() == 0 && exponent.value() < 0) {
        fail(ctx, "Division by zero");
        return;
    }
    const double result = std::pow(base.value(), exponent.value());
    // NaN, as from (-8) ^ (1 / 3), is an invalid argument, and infinity is an overflow.
    if (std::isnan(result))
        failInvalidArgument(ctx);
    else if (std::isinf(result))
        failOverflow(ctx);
    else
        sqlite3_result_double(ctx, result);
}

bool requireIntegerOperands(sqlite3_context *ctx, sqlite3_value **argv, std::int64_t &a, std::int64_t &b)
{
    if (anyNull(2, argv)) {
        sqlite3_result_null(ctx);
        return false;
    }
    // Both operands are rounded before the zero test, so a divisor of 0.4 rounds to 0 and reports
    // division by zero.
    if (!requireInteger(ctx, argv[0], a) || !requireInteger(ctx, argv[1], b))
        return false;
    if (b == 0) {
        fail(ctx, "Division by zero");
        return false;
    }
    return true;
}

void jetIDiv(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::int64_t a = 0, b = 0;
    if (!requireIntegerOperands(ctx, argv, a, b))
        return;
    // INT64_MIN / -1 cannot be represented, so it is reported as overflow.
    if (a == std::numeric_limits<std::int64_t>::min() && b == -1) {
        failOverflow(ctx);
        return;
    }
    sqlite3_result_int64(ctx, a / b);  // C++ truncates toward zero, as Jet's \ does
}

void jetMod(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::int64_t a = 0, b = 0;
    if (!requireIntegerOperands(ctx, argv, a, b))
        return;
    // A divisor of -1 always leaves 0; returning it directly avoids INT64_MIN % -1, which C++
    // leaves undefined. Mod(-7, 3) is -1.
    sqlite3_result_int64(ctx, b == -1 ? 0 : a % b);  // the remainder takes the dividend's sign
}

void jetVal(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string storage;
    // Numbers go through their Jet text first. A value valOfText cannot give reports Overflow.
    if (const auto value = jet::valOfText(textOf(argv[0], storage)))
        sqlite3_result_double(ctx, *value);
    else
        failOverflow(ctx);
}

void jetStr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Number n;
    if (!requireNumber(ctx, argv[0], n))
        return;
    const std::string text = n.isInteger ? jet::numberText(n.integer) : jet::numberText(n.real);
    // Non-negative numbers get a leading space where the sign would go: Str(5) is " 5" and Str(-5)
    // is "-5".
    resultText(ctx, text.front() == '-' ? text : " " + text);
}

void jetIsNumeric(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    Number n;
    // Null and blobs give 0, as does text that parseNumericText rejects.
    sqlite3_result_int(ctx, numberOf(argv[0], n) == Conversion::Ok ? 1 : 0);
}

void jetIsDate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const int type = sqlite3_value_type(argv[0]);
    // Only texts and blobs can be dates here, so a number gives 0.
    const bool date = (type == SQLITE_TEXT || type == SQLITE_BLOB) && jet::parseDateText(rawText(argv[0])).has_value();
    sqlite3_result_int(ctx, date ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Text functions

bool requireText(sqlite3_context *ctx, sqlite3_value *v, std::string &storage, std::string_view &out)
{
    if (isNull(v)) {
        sqlite3_result_null(ctx);
        return false;
    }
    // Numbers become their Jet text in `storage`, and the view stays valid while `storage` lives.
    out = textOf(v, storage);
    return true;
}

bool requireCount(sqlite3_context *ctx, sqlite3_value *v, std::int64_t &out)
{
    if (!requireInteger(ctx, v, out))
        return false;
    if (out < 0) {
        failInvalidArgument(ctx);
        return false;
    }
    return true;
}

void jetMid(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string storage;
    std::string_view text;
    // The two-argument form takes everything from start onward.
    std::int64_t start = 0, length = std::numeric_limits<std::int64_t>::max();
    if (!requireText(ctx, argv[0], storage, text) || !requireInteger(ctx, argv[1], start)
        || (argc >= 3 && !requireCount(ctx, argv[2], length)))
        return;
    if (start < 1) {
        failInvalidArgument(ctx);
        return;
    }
    // A start past the end gives an empty text. Mid("a中b", 2, 1) takes rest "中b" from byte 1 and
    // then its first character, bytes 0..2, giving "中".
    const std::size_t from = byteOffset(text, start - 1);
    const std::string_view rest = text.substr(from);
    resultText(ctx, rest.substr(0, byteOffset(rest, length)));
}

void jetLeft(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(2, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string storage;
    std::string_view text;
    std::int64_t count = 0;
    if (!requireText(ctx, argv[0], storage, text) || !requireCount(ctx, argv[1], count))
        return;
    resultText(ctx, text.substr(0, byteOffset(text, count)));
}

void jetRight(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(2, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string storage;
    std::string_view text;
    std::int64_t count = 0;
    if (!requireText(ctx, argv[0], storage, text) || !requireCount(ctx, argv[1], count))
        return;
    const std::int64_t total = charCount(text);
    // A count at or above the length returns the whole text.
    resultText(ctx, count >= total ? text : text.substr(byteOffset(text, total - count)));
}

void jetLen(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::string storage;
    std::string_view text;
    // Counts characters, and numbers by their Jet text: Len(12.5) is 4.
    if (requireText(ctx, argv[0], storage, text))
        sqlite3_result_int64(ctx, charCount(text));
}

template <bool Leading, bool Trailing>
void jetTrimSpaces(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::string storage;
    std::string_view text;
    if (!requireText(ctx, argv[0], storage, text))
        return;
    // Only the space character is removed; tabs and other white space stay.
    while (Leading && !text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (Trailing && !text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    resultText(ctx, text);
}

template <bool Upper>
void jetChangeCase(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::string storage;
    std::string_view text;
    if (!requireText(ctx, argv[0], storage, text))
        return;
    // ASCII is changed byte by byte; other text uses Qt's Unicode case mapping.
    if (isAscii(text)) {
        std::string result(text);
        for (char &c : result)
            c = Upper ? asciiUpper(c) : asciiLower(c);
        resultText(ctx, result);
        return;
    }
    const QString q = qstringOf(text);
    resultQString(ctx, Upper ? q.toUpper() : q.toLower());
}

void jetInStr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::int64_t start = 1;
    int first = 0;
    // With three or more arguments the first is the start position and the texts follow.
    if (argc >= 3) {
        if (!requireInteger(ctx, argv[0], start))
            return;
        if (start < 1) {
            failInvalidArgument(ctx);
            return;
        }
        first = 1;
    }
    // Case is ignored by default, like Jet SQL's text comparison.
    bool ignoreCase = true;
    if (argc >= 4 && !compareModeIgnoresCase(ctx, argv[3], ignoreCase))
        return;
    std::string haystackStorage, needleStorage;
    const std::string_view haystack = textOf(argv[first], haystackStorage);
    const std::string_view needle = textOf(argv[first + 1], needleStorage);
    const std::int64_t length = charCount(haystack);
    // A start past the end gives 0 before the empty-needle case, so InStr(4, "abc", "") is 0 while
    // InStr(1, "abc", "") is 1.
    if (start > length) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    if (needle.empty()) {
        sqlite3_result_int64(ctx, start);
        return;
    }
    const std::int64_t found = findChars(haystack, needle, start - 1, ignoreCase);
    // The 0-based index from findChars becomes InStr's 1-based position, with 0 for not found.
    sqlite3_result_int64(ctx, found < 0 ? 0 : found + 1);
}

bool requireGeneratedLength(sqlite3_context *ctx, sqlite3_value *v, std::int64_t &count)
{
    if (!requireCount(ctx, v, count))
        return false;
    if (count > kMaxGeneratedChars) {
        fail(ctx, "result longer than 1000000 characters");
        return false;
    }
    return true;
}

void jetSpace(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::int64_t count = 0;
    if (requireGeneratedLength(ctx, argv[0], count))
        resultText(ctx, std::string(static_cast<std::size_t>(count), ' '));
}

// ChrW: a UTF-16 code unit, negative values counting from 65536 as VB allows.
bool characterOfCode(sqlite3_context *ctx, std::int64_t code, std::string &out)
{
    // Codes from -32768 to 65535 are accepted, and negative ones count back from 65536, so -1 is
    // 65535.
    if (code < -32768 || code > 65535) {
        failInvalidArgument(ctx);
        return false;
    }
    if (code < 0)
        code += 65536;
    const QChar ch(static_cast<char16_t>(code));
    // A lone surrogate code unit has no UTF-8 form of its own, so a fixed three-byte sequence
    // stands in for it.
    out = ch.isSurrogate() ? std::string("\xEF\xBF\xBD") : QString(ch).toUtf8().toStdString();
    return true;
}

void jetString(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (anyNull(2, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::int64_t count = 0;
    if (!requireGeneratedLength(ctx, argv[0], count))
        return;
    std::string character;
    const int type = sqlite3_value_type(argv[1]);
    // A number is a character code. Text gives its first character, and empty text is an invalid
    // argument.
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        std::int64_t code = 0;
        if (!requireInteger(ctx, argv[1], code) || !characterOfCode(ctx, code, character))
            return;
    } else {
        const std::string_view text = rawText(argv[1]);
        if (text.empty()) {
            failInvalidArgument(ctx);
            return;
        }
        character.assign(text.substr(0, std::min(utf8SequenceLength(text[0]), text.size())));
    }
    std::string result;
    // The size is known in advance: one character's bytes times the count, and the count is
    // already capped.
    result.reserve(character.size() * static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        result += character;
    resultText(ctx, result);
}

void jetReplace(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string textStorage, findStorage, replacementStorage;
    const std::string_view text = textOf(argv[0], textStorage);
    const std::string_view find = textOf(argv[1], findStorage);
    const std::string_view replacement = textOf(argv[2], replacementStorage);
    // A count of -1 means every occurrence.
    std::int64_t start = 1, count = -1;
    bool ignoreCase = false;
    if ((argc >= 4 && !requireInteger(ctx, argv[3], start)) || (argc >= 5 && !requireInteger(ctx, argv[4], count))
        || (argc >= 6 && !compareModeIgnoresCase(ctx, argv[5], ignoreCase)))
        return;
    if (start < 1 || count < -1) {
        failInvalidArgument(ctx);
        return;
    }
    // VBA's Replace returns the text from `start` on, with the replacements made.
    const std::string_view rest = text.substr(byteOffset(text, start - 1));
    if (find.empty() || count == 0) {
        resultText(ctx, rest);
        return;
    }
    // Only non-ASCII text searched without regard to case needs Qt.
    if (ignoreCase && !(isAscii(rest) && isAscii(find))) {
        QString q = qstringOf(rest);
        const QString qFind = qstringOf(find), qReplacement = qstringOf(replacement);
        QString result;
        qsizetype from = 0;
        std::int64_t done = 0;
        for (qsizetype at; (count < 0 || done < count) && (at = q.indexOf(qFind, from, Qt::CaseInsensitive)) >= 0;
             ++done) {
            result += QStringView(q).mid(from, at - from);
            result += qReplacement;
            // The search resumes after each replacement, so inserted text is never searched again:
            // Replace("aaa", "aa", "a") gives "aa".
            from = at + qFind.size();
        }
        result += QStringView(q).mid(from);
        resultQString(ctx, result);
        return;
    }
    std::string result;
    std::size_t from = 0;
    std::int64_t done = 0;
    while (count < 0 || done < count) {
        std::size_t at = std::string_view::npos;
        for (std::size_t i = from; i + find.size() <= rest.size(); ++i) {
            bool match = true;
            for (std::size_t j = 0; j < find.size() && match; ++j)
                match = ignoreCase ? asciiLower(rest[i + j]) == asciiLower(find[j]) : rest[i + j] == find[j];
            if (match) {
                at = i;
                break;
            }
        }
        if (at == std::string_view::npos)
            break;
        result.append(rest.substr(from, at - from));
        result.append(replacement);
        from = at + find.size();
        ++done;
    }
    result.append(rest.substr(from));
    resultText(ctx, result);
}

void jetChr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::int64_t code = 0;
    std::string character;
    // Chr shares ChrW's code range and character conversion.
    if (requireInteger(ctx, argv[0], code) && characterOfCode(ctx, code, character))
        resultText(ctx, character);
}

// AscW: the UTF-16 code of the first character.
void jetAsc(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    std::string storage;
    std::string_view text;
    if (!requireText(ctx, argv[0], storage, text))
        return;
    if (text.empty()) {
        failInvalidArgument(ctx);
        return;
    }
    // Converts only the first character. For a character outside the Basic Multilingual Plane,
    // q.at(0) is its high surrogate.
    const QString q = qstringOf(text.substr(0, std::min(utf8SequenceLength(text[0]), text.size())));
    sqlite3_result_int(ctx, q.isEmpty() ? 0 : q.at(0).unicode());
}

void jetStrComp(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    bool ignoreCase = true;
    // Case is ignored by default, as in jetInStr.
    if (argc >= 3 && !compareModeIgnoresCase(ctx, argv[2], ignoreCase))
        return;
    std::string aStorage, bStorage;
    sqlite3_result_int(ctx, compareTexts(textOf(argv[0], aStorage), textOf(argv[1], bStorage), ignoreCase));
}

// ---------------------------------------------------------------------------------------
// Registration

using ScalarFunction = void (*)(sqlite3_context *, int, sqlite3_value **);

// What registration needs for one function. It stays separate from the translator's FunctionSpec
// in zq::sql::detail.
struct FunctionSpec {
    const char *name;
    int minArgs;
    int maxArgs;  // -1: any number
    bool deterministic;
    ScalarFunction function;
};

// Names are lower case. Now, Date and Time are marked non-deterministic, so SQLite does not reuse
// one of their results within a statement.
constexpr FunctionSpec kFunctions[] = {
    {"jet_cdate", 1, 1, true, jetCDate},
    {"jet_now", 0, 0, false, jetNow},
    {"jet_date", 0, 0, false, jetDate},
    {"jet_time", 0, 0, false, jetTime},
    {"jet_year", 1, 1, true, jetDateField<&DateTime::year>},
    {"jet_month", 1, 1, true, jetDateField<&DateTime::month>},
    {"jet_day", 1, 1, true, jetDateField<&DateTime::day>},
    {"jet_hour", 1, 1, true, jetDateField<&DateTime::hour>},
    {"jet_minute", 1, 1, true, jetDateField<&DateTime::minute>},
    {"jet_second", 1, 1, true, jetDateField<&DateTime::second>},
    {"jet_weekday", 1, 2, true, jetWeekday},
    {"jet_dateadd", 3, 3, true, jetDateAdd},
    {"jet_datediff", 3, 5, true, jetDateDiff},
    {"jet_datepart", 2, 4, true, jetDatePart},
    {"jet_dateserial", 3, 3, true, jetDateSerial},
    {"jet_datevalue", 1, 1, true, jetDateValue},
    {"jet_format", 1, 2, true, jetFormat},
    {"jet_concat", 0, -1, true, jetConcat},
    {"jet_cstr", 1, 1, true, jetCStr},
    {"jet_cint", 1, 1, true, jetCWhole<-32768, 32767>},
    {"jet_clng", 1, 1, true, jetCWhole<-2147483648LL, 2147483647LL>},
    {"jet_cdbl", 1, 1, true, jetCDbl},
    {"jet_cbool", 1, 1, true, jetCBool},
    {"jet_int", 1, 1, true, jetWholePart<floorOf>},
    {"jet_fix", 1, 1, true, jetWholePart<truncOf>},
    {"jet_round", 1, 2, true, jetRound},
    {"jet_sgn", 1, 1, true, jetSgn},
    {"jet_sqr", 1, 1, true, jetSqr},
    {"jet_pow", 2, 2, true, jetPow},
    {"jet_idiv", 2, 2, true, jetIDiv},
    {"jet_mod", 2, 2, true, jetMod},
    {"jet_mid", 2, 3, true, jetMid},
    {"jet_left", 2, 2, true, jetLeft},
    {"jet_right", 2, 2, true, jetRight},
    {"jet_len", 1, 1, true, jetLen},
    {"jet_trim", 1, 1, true, jetTrimSpaces<true, true>},
    {"jet_ltrim", 1, 1, true, jetTrimSpaces<true, false>},
    {"jet_rtrim", 1, 1, true, jetTrimSpaces<false, true>},
    {"jet_ucase", 1, 1, true, jetChangeCase<true>},
    {"jet_lcase", 1, 1, true, jetChangeCase<false>},
    {"jet_instr", 2, 4, true, jetInStr},
    {"jet_space", 1, 1, true, jetSpace},
    {"jet_string", 2, 2, true, jetString},
    {"jet_replace", 3, 6, true, jetReplace},
    {"jet_chr", 1, 1, true, jetChr},
    {"jet_asc", 1, 1, true, jetAsc},
    {"jet_strcomp", 2, 3, true, jetStrComp},
    {"jet_val", 1, 1, true, jetVal},
    {"jet_str", 1, 1, true, jetStr},
    {"jet_isnumeric", 1, 1, true, jetIsNumeric},
    {"jet_isdate", 1, 1, true, jetIsDate},
};

}  // namespace

int registerJetFunctions(sqlite3 *db)
{
    for (const FunctionSpec &spec : kFunctions) {
        // Every function takes UTF-8. Deterministic ones let SQLite fold or reuse results with
        // equal arguments.
        const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | (spec.deterministic ? SQLITE_DETERMINISTIC : 0);
        // The name doubles as user data; fail() reads it back for messages. The cast only suits
        // the API's void * parameter.
        auto *name = const_cast<char *>(spec.name);
        // A variable-count function is registered once with -1.
        if (spec.maxArgs < 0) {
            const int rc =
                sqlite3_create_function_v2(db, spec.name, -1, flags, name, spec.function, nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK)
                return rc;
            continue;
        }
        // Fixed counts are registered one by one, so SQLite itself rejects calls with a count
        // outside minArgs..maxArgs.
        for (int args = spec.minArgs; args <= spec.maxArgs; ++args) {
            const int rc =
                sqlite3_create_function_v2(db, spec.name, args, flags, name, spec.function, nullptr, nullptr, nullptr);
            // The first failure is returned at once; functions registered before it remain
            // registered.
            if (rc != SQLITE_OK)
                return rc;
        }
    }
    return SQLITE_OK;
}

}  // namespace zq::sql
