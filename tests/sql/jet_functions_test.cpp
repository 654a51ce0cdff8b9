// The Jet functions through SQL, as the translated statements call them. Expected values
// follow Jet/VBA semantics; the comments give the reasoning where it is not obvious.
#include "server/sql/jet_functions.h"
#include "server/sql/jet_values.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The single column of one evaluated row; kind says which member is meaningful, and text holds
// either a text result or an error message.
struct Value {
    enum class Kind { Null, Integer, Real, Text, Error };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;  // the text, or the error message
};

// Shorthands for expected values; E holds only part of a message, because check looks for it as a
// substring.
Value T(std::string text) { return {Value::Kind::Text, 0, 0, std::move(text)}; }
Value I(std::int64_t v) { return {Value::Kind::Integer, v, 0, {}}; }
Value R(double v) { return {Value::Kind::Real, 0, v, {}}; }
Value E(std::string messagePart) { return {Value::Kind::Error, 0, 0, std::move(messagePart)}; }
// A default Value has kind Null, so N is the expected SQL NULL.
const Value N{};

// Gives a readable form of a value for failure messages when the kinds differ.
std::string describe(const Value &v)
{
    switch (v.kind) {
    case Value::Kind::Null:
        return "NULL";
    case Value::Kind::Integer:
        return "integer " + std::to_string(v.integer);
    case Value::Kind::Real:
        return "real " + std::to_string(v.real);
    case Value::Kind::Text:
        return "text \"" + v.text + "\"";
    case Value::Kind::Error:
        return "error \"" + v.text + "\"";
    }
    // Never reached, as every enum value returns inside the switch.
    return {};
}

struct Case {
    std::string expression;
    Value expected;
};

// Every test gets a new in-memory database with the Jet functions registered, so no table or clock
// state from another test is left behind.
class JetFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_EQ(zq::sql::registerJetFunctions(db), SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(db); }

    // The expression is put after SELECT, so a case can also carry a FROM clause and aggregate
    // over a table. Only the first row is read.
    Value eval(const std::string &expression)
    {
        const std::string sql = "SELECT " + expression;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return E(std::string("prepare failed: ") + sqlite3_errmsg(db));
        Value result;
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            switch (sqlite3_column_type(stmt, 0)) {
            case SQLITE_INTEGER:
                result = I(sqlite3_column_int64(stmt, 0));
                break;
            case SQLITE_FLOAT:
                result = R(sqlite3_column_double(stmt, 0));
                break;
            case SQLITE_TEXT:
                // Text is copied using the byte count SQLite reports, not up to the first zero
                // byte.
                result = T(std::string(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                                       static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0))));
                break;
            case SQLITE_NULL:
                result = N;
                break;
            default:
                result = E("unexpected blob");
                break;
            }
        } else {
            result = E(sqlite3_errmsg(db));
            result.integer = -1;  // marks a real failure, not a prepared-statement problem
        }
        sqlite3_finalize(stmt);
        return result;
    }

    // SCOPED_TRACE attaches the expression to every failure. An ASSERT on the kind leaves check at
    // the first mismatch, so later cases in the same list are not run.
    void check(const std::vector<Case> &cases)
    {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.expression);
            const Value actual = eval(c.expression);
            const Value &expected = c.expected;
            ASSERT_EQ(actual.kind, expected.kind) << "got " << describe(actual) << ", expected " << describe(expected);
            switch (expected.kind) {
            case Value::Kind::Null:
                break;
            case Value::Kind::Integer:
                EXPECT_EQ(actual.integer, expected.integer);
                break;
            case Value::Kind::Real:
                EXPECT_DOUBLE_EQ(actual.real, expected.real);
                break;
            case Value::Kind::Text:
                EXPECT_EQ(actual.text, expected.text);
                break;
            case Value::Kind::Error:
                // An expected error also needs the runtime mark -1, so a wrong function name or
                // argument count, which fails at prepare, cannot count as the expected error.
                EXPECT_EQ(actual.integer, -1) << actual.text;
                EXPECT_NE(actual.text.find(expected.text), std::string::npos) << "message: " << actual.text;
                break;
            }
        }
    }

    sqlite3 *db = nullptr;
};

TEST_F(JetFunctions, CDateAcceptsEveryDateFormTheClientsSend)
{
    // Every accepted form comes back in the stored form yyyy-mm-dd hh:mm:ss: one-digit parts are
    // padded, slashes, T and the Chinese year, month and day markers are accepted, surrounding
    // spaces and fractions of a second are dropped, AM and PM are converted to 24 hours, and a
    // time alone falls on the day of serial 0.
    check({
        {"jet_cdate('2005-03-07')", T("2005-03-07 00:00:00")},
        {"jet_cdate('2005-3-7')", T("2005-03-07 00:00:00")},
        {"jet_cdate('2005/03/07')", T("2005-03-07 00:00:00")},
        {"jet_cdate('2005-03-07 13:45')", T("2005-03-07 13:45:00")},
        {"jet_cdate('2005-03-07 13:45:00')", T("2005-03-07 13:45:00")},
        {"jet_cdate('2005-03-07T13:45:00')", T("2005-03-07 13:45:00")},
        {"jet_cdate('2005-03-07 13:45:00.987')", T("2005-03-07 13:45:00")},
        {"jet_cdate('2005-03-07 9:05:01')", T("2005-03-07 09:05:01")},
        {"jet_cdate(' 2005-03-07 ')", T("2005-03-07 00:00:00")},
        {"jet_cdate('2005年3月7日')", T("2005-03-07 00:00:00")},
        {"jet_cdate('2005-03-07 1:05 PM')", T("2005-03-07 13:05:00")},
        {"jet_cdate('2005-03-07 12:00 am')", T("2005-03-07 00:00:00")},
        {"jet_cdate('13:45:00')", T("1899-12-30 13:45:00")},
        {"jet_cdate('13:45')", T("1899-12-30 13:45:00")},
        {"jet_cdate('2004-02-29')", T("2004-02-29 00:00:00")},
        {"jet_cdate('2000-02-29')", T("2000-02-29 00:00:00")},
        {"jet_cdate('9999-12-31 23:59:59')", T("9999-12-31 23:59:59")},
    });
}

TEST_F(JetFunctions, CDateGivesNullForWhatIsNoDate)
{
    // Text that is no valid date gives NULL rather than an error, including impossible days, hours
    // of 24, minutes of 60, PM after 13, partial or mixed forms, years before 100 and a serial
    // beyond the last day.
    check({
        {"jet_cdate(NULL)", N},
        {"jet_cdate('')", N},
        {"jet_cdate('abc')", N},
        {"jet_cdate('2005-02-29')", N},  // 2005 is no leap year
        {"jet_cdate('1900-02-29')", N},  // nor is 1900
        {"jet_cdate('2005-13-01')", N},
        {"jet_cdate('2005-00-10')", N},
        {"jet_cdate('2005-03-32')", N},
        {"jet_cdate('2005-03-07 24:00')", N},
        {"jet_cdate('2005-03-07 12:60')", N},
        {"jet_cdate('2005-03-07 13:00 PM')", N},
        {"jet_cdate('2005-03')", N},
        {"jet_cdate('2005-03/07')", N},
        {"jet_cdate('2005-03-07x')", N},
        {"jet_cdate('12.5')", N},
        {"jet_cdate('0099-01-01')", N},  // before Jet's first year
        {"jet_cdate(1e10)", N},
    });
}

TEST_F(JetFunctions, CDateReadsNumbersAsDateSerials)
{
    // A serial's whole part counts days from day 0 and its fraction is the time of day, so
    // 38418.75 is 18:00 on day 38418 and 0.5 is noon on day 0.
    check({
        // 2005-01-01 is serial 2 + 105*365 + 26 leap days = 38353; March 7 is 65 days later.
        {"jet_cdate(38418)", T("2005-03-07 00:00:00")},
        {"jet_cdate(38418.75)", T("2005-03-07 18:00:00")},
        {"jet_cdate(0)", T("1899-12-30 00:00:00")},
        {"jet_cdate(0.5)", T("1899-12-30 12:00:00")},
        {"jet_cdate(2)", T("1900-01-01 00:00:00")},
        // Before day 0 the whole part counts down and the fraction is still the time of day.
        {"jet_cdate(-1.25)", T("1899-12-29 06:00:00")},
    });
}

TEST_F(JetFunctions, DatePartsOfAnyDateForm)
{
    // Each part function takes the same forms as jet_cdate, but text that is no date raises Type
    // mismatch instead of giving NULL. jet_weekday counts Sunday as 1 by default. A second
    // argument of 2 makes Monday 1 and Sunday 7, 0 behaves like the default, and 8 is out of
    // range.
    check({
        {"jet_year('2005-03-07 13:45:09')", I(2005)},
        {"jet_month('2005-03-07 13:45:09')", I(3)},
        {"jet_day('2005-03-07 13:45:09')", I(7)},
        {"jet_hour('2005-03-07 13:45:09')", I(13)},
        {"jet_minute('2005-03-07 13:45:09')", I(45)},
        {"jet_second('2005-03-07 13:45:09')", I(9)},
        {"jet_year('2005/3/7')", I(2005)},
        {"jet_month(38418)", I(3)},
        {"jet_hour('13:45')", I(13)},
        {"jet_year(NULL)", N},
        {"jet_year('abc')", E("Type mismatch")},
        // 2005-01-01 was a Saturday, so 2005-03-07 (65 days later) a Monday.
        {"jet_weekday('2005-03-07')", I(2)},
        {"jet_weekday('2005-03-05')", I(7)},
        {"jet_weekday('2005-03-06')", I(1)},
        {"jet_weekday('2005-03-07', 2)", I(1)},
        {"jet_weekday('2005-03-06', 2)", I(7)},
        {"jet_weekday('2005-03-07', 0)", I(2)},
        {"jet_weekday('2005-03-07', 8)", E("Invalid procedure call")},
        {"jet_weekday('1899-12-29')", I(6)},  // Friday, before day 0
    });
}

TEST_F(JetFunctions, DateAddKeepsMonthEndsAndTimes)
{
    // Month, quarter and year steps keep the time and clamp the day to the last day of the target
    // month, so one month after the 31st of the first month of a common year is the 28th. The
    // interval code ignores case. The y and w codes add days and ww adds weeks. Day, hour and
    // minute amounts keep their fraction: 1.5 days adds 36 hours. The amount may be numeric text.
    // Going past year 9999 raises out of range.
    check({
        {"jet_dateadd('m', 1, '2005-01-31')", T("2005-02-28 00:00:00")},
        {"jet_dateadd('m', 1, '2004-01-31')", T("2004-02-29 00:00:00")},
        {"jet_dateadd('m', -1, '2005-03-31 10:00:00')", T("2005-02-28 10:00:00")},
        {"jet_dateadd('m', 12, '2005-03-07')", T("2006-03-07 00:00:00")},
        {"jet_dateadd('m', -3, '2005-02-15')", T("2004-11-15 00:00:00")},
        {"jet_dateadd('yyyy', 1, '2004-02-29')", T("2005-02-28 00:00:00")},
        {"jet_dateadd('YYYY', -5, '2005-03-07 08:00')", T("2000-03-07 08:00:00")},
        {"jet_dateadd('q', 1, '2005-11-30')", T("2006-02-28 00:00:00")},
        // Month intervals take Fix(n).
        {"jet_dateadd('m', 1.9, '2005-01-15')", T("2005-02-15 00:00:00")},
        {"jet_dateadd('m', -1.9, '2005-03-15')", T("2005-02-15 00:00:00")},
        {"jet_dateadd('d', 1, '2005-12-31 23:00')", T("2006-01-01 23:00:00")},
        {"jet_dateadd('y', 1, '2005-02-28')", T("2005-03-01 00:00:00")},
        {"jet_dateadd('w', 3, '2005-03-07')", T("2005-03-10 00:00:00")},  // "w" adds days
        {"jet_dateadd('ww', 2, '2005-03-07')", T("2005-03-21 00:00:00")},
        {"jet_dateadd('h', 25, '2005-03-07')", T("2005-03-08 01:00:00")},
        {"jet_dateadd('n', -1, '2005-01-01')", T("2004-12-31 23:59:00")},
        {"jet_dateadd('s', 61, '2005-03-07 10:00:00')", T("2005-03-07 10:01:01")},
        {"jet_dateadd('d', 1.5, '2005-03-07')", T("2005-03-08 12:00:00")},
        {"jet_dateadd('h', 0.5, '2005-03-07')", T("2005-03-07 00:30:00")},
        {"jet_dateadd('d', '2', '2005-03-07')", T("2005-03-09 00:00:00")},
        {"jet_dateadd('d', 1, 38418)", T("2005-03-08 00:00:00")},
        {"jet_dateadd('d', -1, '1899-12-30 06:00')", T("1899-12-29 06:00:00")},
        {"jet_dateadd('d', NULL, '2005-03-07')", N},
        {"jet_dateadd('d', 1, NULL)", N},
        {"jet_dateadd('x', 1, '2005-03-07')", E("jet_dateadd: unknown interval \"x\"")},
        {"jet_dateadd('yyyy', 8000, '2005-03-07')", E("out of range")},
        {"jet_dateadd('d', 1, 'soon')", E("Type mismatch")},
    });
}

TEST_F(JetFunctions, DateDiffCountsBoundariesCrossed)
{
    // Counts the boundaries of the unit crossed, not elapsed time: one second across midnight is
    // one day, and a later first date gives a negative count. For y the result is days, 364 across
    // a common year. Across day 0 the count comes from the clock values, so 18:00 on day -1 to
    // 06:00 on day 0 is 1 day and 12 hours.
    check({
        {"jet_datediff('yyyy', '2005-12-31', '2006-01-01')", I(1)},
        {"jet_datediff('yyyy', '2006-01-01', '2005-12-31')", I(-1)},
        {"jet_datediff('yyyy', '2005-01-01', '2005-12-31')", I(0)},
        {"jet_datediff('q', '2005-03-31', '2005-04-01')", I(1)},
        {"jet_datediff('q', '2005-01-01', '2005-03-31')", I(0)},
        {"jet_datediff('q', '2004-12-31', '2005-01-01')", I(1)},
        {"jet_datediff('m', '2005-01-31', '2005-02-01')", I(1)},
        {"jet_datediff('m', '2005-03-01', '2004-03-31')", I(-12)},
        {"jet_datediff('d', '2005-03-07 23:59:59', '2005-03-08 00:00:00')", I(1)},
        {"jet_datediff('d', '2005-03-07 00:00', '2005-03-07 23:59')", I(0)},
        {"jet_datediff('d', '2005-03-08', '2005-03-07 23:00')", I(-1)},
        {"jet_datediff('y', '2005-01-01', '2005-12-31')", I(364)},
        {"jet_datediff('d', '2004-02-28', '2004-03-01')", I(2)},
        {"jet_datediff('d', '1899-12-29 18:00', '1899-12-30 06:00')", I(1)},
        // "w": whole weeks of days.
        {"jet_datediff('w', '2005-03-07', '2005-03-20')", I(1)},
        {"jet_datediff('w', '2005-03-07', '2005-03-21')", I(2)},
        {"jet_datediff('w', '2005-03-20', '2005-03-07')", I(-1)},
        {"jet_datediff('w', '2005-03-21', '2005-03-07')", I(-2)},
        // "ww": Sundays crossed, date2 counted, date1 not. 2005-03-06 and -13 are Sundays.
        {"jet_datediff('ww', '2005-03-05', '2005-03-06')", I(1)},
        {"jet_datediff('ww', '2005-03-06', '2005-03-12')", I(0)},
        {"jet_datediff('ww', '2005-03-06', '2005-03-13')", I(1)},
        {"jet_datediff('ww', '2005-03-13', '2005-03-05')", I(-2)},
        {"jet_datediff('ww', '2005-03-06', '2005-03-07')", I(0)},
        {"jet_datediff('ww', '2005-03-06', '2005-03-07', 2)", I(1)},  // a Monday crossed
        {"jet_datediff('h', '2005-03-07 10:59:59', '2005-03-07 11:00:00')", I(1)},
        {"jet_datediff('h', '10:00:00', '10:59:59')", I(0)},
        {"jet_datediff('h', '2005-03-08 00:30', '2005-03-07 23:30')", I(-1)},
        {"jet_datediff('h', '1899-12-29 18:00', '1899-12-30 06:00')", I(12)},
        {"jet_datediff('n', '10:00:59', '10:01:00')", I(1)},
        {"jet_datediff('n', '10:01:00', '10:00:59')", I(-1)},
        {"jet_datediff('s', '2005-03-07', '2005-03-08')", I(86400)},
        {"jet_datediff('d', NULL, '2005-03-07')", N},
        {"jet_datediff('zz', '2005-03-07', '2005-03-08')", E("unknown interval \"zz\"")},
    });
}

TEST_F(JetFunctions, DatePartSerialAndValue)
{
    // For y the result is the day of the year, so the seventh day of the third month in a common
    // year is 31 + 28 + 7 = 66, and the last day of a leap year is 366. jet_dateserial carries
    // overflowing or zero months and days into neighbouring months and years: day 0 is the
    // previous month's last day, month 0 is the previous year's twelfth month, day -1 is two days
    // before the first. Years 0 to 99 are mapped to two-digit years, and year 40000 overflows.
    check({
        {"jet_datepart('yyyy', '2005-03-07')", I(2005)},
        {"jet_datepart('q', '2005-03-07')", I(1)},
        {"jet_datepart('q', '2005-10-01')", I(4)},
        {"jet_datepart('m', '2005-03-07')", I(3)},
        {"jet_datepart('y', '2005-03-07')", I(66)},
        {"jet_datepart('y', '2004-12-31')", I(366)},
        {"jet_datepart('d', '2005-03-07')", I(7)},
        {"jet_datepart('w', '2005-03-07')", I(2)},
        {"jet_datepart('w', '2005-03-07', 2)", I(1)},
        // Week 1 holds January 1 (a Saturday in 2005); week 2 starts on Sunday the 2nd, and
        // the Sunday 2005-03-06 starts week 2 + 63/7 = 11.
        {"jet_datepart('ww', '2005-01-01')", I(1)},
        {"jet_datepart('ww', '2005-01-02')", I(2)},
        {"jet_datepart('ww', '2005-03-07')", I(11)},
        // Monday weeks, the first with four days: ISO weeks. 2005-01-02 is in 2004's week 53.
        {"jet_datepart('ww', '2005-01-02', 2, 2)", I(53)},
        {"jet_datepart('ww', '2005-01-03', 2, 2)", I(1)},
        {"jet_datepart('h', '13:45:09')", I(13)},
        {"jet_datepart('n', '13:45:09')", I(45)},
        {"jet_datepart('s', '13:45:09')", I(9)},
        {"jet_datepart('x', '13:45:09')", E("unknown interval")},
        {"jet_dateserial(2005, 3, 7)", T("2005-03-07 00:00:00")},
        {"jet_dateserial(2005, 13, 1)", T("2006-01-01 00:00:00")},
        {"jet_dateserial(2005, 3, 0)", T("2005-02-28 00:00:00")},
        {"jet_dateserial(2004, 3, 0)", T("2004-02-29 00:00:00")},
        {"jet_dateserial(2005, 0, 1)", T("2004-12-01 00:00:00")},
        {"jet_dateserial(2005, -1, 1)", T("2004-11-01 00:00:00")},
        {"jet_dateserial(2005, 1, 32)", T("2005-02-01 00:00:00")},
        {"jet_dateserial(2005, 1, -1)", T("2004-12-30 00:00:00")},
        {"jet_dateserial(5, 1, 1)", T("2005-01-01 00:00:00")},     // two-digit years: 0-29 are 20xx
        {"jet_dateserial(99, 12, 31)", T("1999-12-31 00:00:00")},  // 30-99 are 19xx
        {"jet_dateserial(2005, 3, NULL)", N},
        {"jet_dateserial(40000, 1, 1)", E("Overflow")},
        {"jet_datevalue('2005-03-07 13:45:00')", T("2005-03-07 00:00:00")},
        {"jet_datevalue(38418.75)", T("2005-03-07 00:00:00")},
        {"jet_datevalue('2005/3/7')", T("2005-03-07 00:00:00")},
        {"jet_datevalue(NULL)", N},
    });
}

TEST_F(JetFunctions, ClockFunctionsReadTheOverridableClock)
{
    // The pinned clock makes jet_now return that exact moment; jet_date keeps only midnight of
    // that day and jet_time only the time on day 0.
    zq::sql::jet::setClockForTesting(QDateTime(QDate(2005, 3, 7), QTime(13, 45, 9)));
    check({
        {"jet_now()", T("2005-03-07 13:45:09")},
        {"jet_date()", T("2005-03-07 00:00:00")},
        {"jet_time()", T("1899-12-30 13:45:09")},
    });
    // A null QDateTime unpins the clock, after which jet_now must still return the stored form but
    // no longer the pinned moment.
    zq::sql::jet::setClockForTesting(QDateTime());
    const Value now = eval("jet_now()");
    ASSERT_EQ(now.kind, Value::Kind::Text);
    EXPECT_TRUE(zq::sql::jet::isStoredDateTimeForm(now.text)) << now.text;
    EXPECT_NE(now.text, "2005-03-07 13:45:09");
}

TEST_F(JetFunctions, FormatDates)
{
    const std::string d = "'2005-03-07 13:05:09'";
    // Builds a jet_format call for the one sample timestamp and the given pattern.
    auto f = [&](const std::string &fmt) { return "jet_format(" + d + ", '" + fmt + "')"; };
    // Pattern letters ignore case, and m or mm right after an hour means minutes. Quoted text and
    // backslash-escaped letters are copied as they are. AM/PM keeps the case it was written in,
    // with a 12-hour clock. q is the quarter and y the day of the year. dddd gives the Chinese
    // weekday name. Named formats are matched without case. General Date and c leave out a
    // midnight time and a day-0 date. Text that is no date is returned unchanged.
    check({
        {f("yyyy-mm-dd"), T("2005-03-07")},
        {f("YYYY-MM-DD"), T("2005-03-07")},
        {f("yyyy-mm"), T("2005-03")},
        {f("yyyy"), T("2005")},
        {f("mm"), T("03")},
        {f("dd"), T("07")},
        {f("m"), T("3")},
        {f("d"), T("7")},
        {f("yy"), T("05")},
        {f("hh:nn:ss"), T("13:05:09")},
        {f("hh:nn"), T("13:05")},
        {f("hh:mm"), T("13:05")},  // m after h is the minute
        {f("HH:MM:SS"), T("13:05:09")},
        {f("h:n:s"), T("13:5:9")},
        {f("yyyy-mm-dd hh:nn:ss"), T("2005-03-07 13:05:09")},
        {f("yyyy-mm-dd hh:mm:ss"), T("2005-03-07 13:05:09")},
        {f("yyyymmdd"), T("20050307")},
        {f("yyyy年mm月dd日"), T("2005年03月07日")},
        {f("mm/dd/yyyy"), T("03/07/2005")},
        {f("yyyy\"年\"m\"月\""), T("2005年3月")},
        {f("\\y\\y yyyy"), T("yy 2005")},
        {f("hh:nn AM/PM"), T("01:05 PM")},
        {f("h:nn am/pm"), T("1:05 pm")},
        {f("q"), T("1")},
        {f("y"), T("66")},
        {f("dddd"), T("星期一")},
        {f("Short Date"), T("2005-03-07")},
        {f("short date"), T("2005-03-07")},
        {f("Long Date"), T("2005年3月7日")},
        {f("General Date"), T("2005-03-07 13:05:09")},
        {f("Short Time"), T("13:05")},
        {f("Long Time"), T("13:05:09")},
        {"jet_format('2005-3-7', 'yyyy-mm-dd')", T("2005-03-07")},
        {"jet_format('2005/03/07 8:00', 'yyyy-mm-dd hh:nn')", T("2005-03-07 08:00")},
        {"jet_format(38418, 'yyyy-mm-dd')", T("2005-03-07")},
        {"jet_format(0.75, 'hh:nn')", T("18:00")},
        {"jet_format('13:45', 'hh:nn:ss')", T("13:45:00")},
        {"jet_format('2005-03-07', 'General Date')", T("2005-03-07")},
        {"jet_format('13:45:00', 'General Date')", T("13:45:00")},
        {"jet_format('2005-03-07 00:00:00', 'c')", T("2005-03-07")},
        {"jet_format('2005-03-07 00:00:00 ', 'hh')", T("00")},
        {"jet_format('abc', 'yyyy-mm-dd')", T("abc")},
        {"jet_format(NULL, 'yyyy-mm-dd')", N},
    });
}

TEST_F(JetFunctions, FormatNumbersRoundsHalfAwayFromZeroOnTheDecimalText)
{
    // Rounding works on the number's decimal text, half away from zero, not on the binary double,
    // so 0.125, 2.675 and 0.855 all round up, a carry can add a digit (9.995 gives 10.00), and 2.5
    // to no decimals gives 3, not the even 2.
    check({
        {"jet_format(0.125, '0.00')", T("0.13")},
        {"jet_format(2.675, '0.00')", T("2.68")},  // binary 2.67499999... but 15 digits read 2.675
        {"jet_format(0.855, '0.00')", T("0.86")},
        {"jet_format(2.225, '0.00')", T("2.23")},
        {"jet_format(-2.675, '0.00')", T("-2.68")},
        {"jet_format(9.995, '0.00')", T("10.00")},
        {"jet_format(2.5, '0')", T("3")},
        {"jet_format(3.5, '0')", T("4")},
        {"jet_format(-2.5, '0')", T("-3")},
        {"jet_format(0.1 + 0.2, '0.0000000000000000')", T("0.3000000000000000")},
        {"jet_format(999.5, '#,##0')", T("1,000")},
        {"jet_format(0.04, '0.0')", T("0.0")},
        {"jet_format(0.05, '0.0')", T("0.1")},
        {"jet_format(-0.001, '0.00')", T("-0.00")},  // VB keeps the sign of what it rounded away
    });
}

TEST_F(JetFunctions, FormatNumberFamilies)
{
    // In number patterns, 0 always writes a digit, # only a significant one, and an unused point
    // is kept. A comma inside the integer part groups by thousands, and a comma at the end divides
    // by 1000. % multiplies by 100. E+ and E- choose scientific notation with a signed exponent.
    // Other characters are copied as written, with a minus sign in front of them. Sections are for
    // positive, negative and zero values; an empty negative section falls back to the first.
    // Numeric text is read as a number, and a time is formatted as its serial: 13:45 is 13.75 / 24
    // = 0.573, written 0.57.
    check({
        {"jet_format(3, '0')", T("3")},
        {"jet_format(3, '0.00')", T("3.00")},
        {"jet_format(12.25, '0.0')", T("12.3")},
        {"jet_format(1234567.891, '#,##0.00')", T("1,234,567.89")},
        {"jet_format(1234567.891, '#,0.00')", T("1,234,567.89")},
        {"jet_format(-1234567.891, '#,0.00')", T("-1,234,567.89")},
        {"jet_format(123, '#,0.00')", T("123.00")},
        {"jet_format(0.5, '#,0.00')", T("0.50")},
        {"jet_format(1234.5, '#,0.##')", T("1,234.5")},
        {"jet_format(1234.567, '#,0.##')", T("1,234.57")},
        {"jet_format(0.5, '#,0.##')", T("0.5")},
        {"jet_format(1234, '#,0.##')", T("1,234.")},  // VB keeps the point when no decimals remain
        {"jet_format(1234.5678, '#,0.###')", T("1,234.568")},
        {"jet_format(1234.5, '#')", T("1235")},
        {"jet_format(0.4, '#')", T("")},
        {"jet_format(0, '#')", T("")},
        {"jet_format(0, '0')", T("0")},
        {"jet_format(0.5, '#.##')", T(".5")},
        {"jet_format(123, '00000')", T("00123")},
        {"jet_format(1234567, '#,##0')", T("1,234,567")},
        {"jet_format(1234567, '#,##0,')", T("1,235")},  // a trailing comma divides by 1000
        {"jet_format(0.5, '0%')", T("50%")},
        {"jet_format(0.1234, '0.00%')", T("12.34%")},
        {"jet_format(0.00125, '0.0%')", T("0.1%")},
        {"jet_format(-0.5, '0%')", T("-50%")},
        {"jet_format(12345, '0.00E+00')", T("1.23E+04")},
        {"jet_format(0.00012, '0.0E-00')", T("1.2E-04")},
        {"jet_format(99999, '0.0E+0')", T("1.0E+5")},
        {"jet_format(1e20, '0')", T("100000000000000000000")},
        {"jet_format(12345678901234567, '0')", T("12345678901234567")},  // integers keep every digit
        {"jet_format(5, '0 \"元\"')", T("5 元")},
        {"jet_format(5, '0元')", T("5元")},
        {"jet_format(5, '\\$0')", T("$5")},
        {"jet_format(-5, '$0')", T("-$5")},
        {"jet_format(5551234, '000-0000')", T("555-1234")},
        // Sections: positive; negative; zero.
        {"jet_format(5, '0.00;(0.00)')", T("5.00")},
        {"jet_format(-5, '0.00;(0.00)')", T("(5.00)")},
        {"jet_format(0, '0.00;(0.00);\"零\"')", T("零")},
        {"jet_format(0, '0.00;(0.00)')", T("0.00")},
        {"jet_format(-5, '0.00;;\"zero\"')", T("-5.00")},
        {"jet_format(0, '0.00;;\"zero\"')", T("zero")},
        // Numeric text formats as a number; other text stays as it is.
        {"jet_format('12.5', '0.00')", T("12.50")},
        {"jet_format(' 1,234.5 ', '0.00')", T("1234.50")},
        {"jet_format('abc', '0.00')", T("abc")},
        {"jet_format('13:45', '0.00')", T("0.57")},  // a date formats as its serial
        // Named number formats.
        {"jet_format(1234.5, 'Standard')", T("1,234.50")},
        {"jet_format(1234.5, 'Fixed')", T("1234.50")},
        {"jet_format(0.5, 'Percent')", T("50.00%")},
        {"jet_format(1234.5, 'Currency')", T("¥1,234.50")},
        {"jet_format(-1234.5, 'Currency')", T("¥-1,234.50")},
        {"jet_format(1234.5, 'General Number')", T("1234.5")},
        {"jet_format(1234.5, 'Scientific')", T("1.23E+03")},
        {"jet_format(0, 'Yes/No')", T("No")},
        {"jet_format(-1, 'True/False')", T("True")},
    });
}

TEST_F(JetFunctions, FormatWithoutPatternIsTheGeneralText)
{
    // With no pattern, an empty one or NULL, the value comes back in its general text form, so 7.0
    // drops its fractional part and text passes through unchanged.
    check({
        {"jet_format(3.5)", T("3.5")},
        {"jet_format(7.0)", T("7")},
        {"jet_format(7.0, '')", T("7")},
        {"jet_format(5, NULL)", T("5")},
        {"jet_format('abc', '')", T("abc")},
        {"jet_format('2005-03-07', '')", T("2005-03-07")},
        {"jet_format(NULL)", N},
        {"jet_format(NULL, '')", N},
    });
}

TEST_F(JetFunctions, ConcatTreatsNullAsEmptyAndWritesNumbersAsJet)
{
    // NULL counts as empty text, but a call whose arguments are all NULL gives NULL. Numbers are
    // written with at most 15 significant digits. 123456789012345 stays plain, while the 16-digit
    // 1234567890123456 becomes 1.23456789012346E+15, and 1e15 also takes exponent form. A number
    // below 0.0001 such as 0.00001 becomes 1E-05. jet_cstr writes numbers the same way and turns
    // -0.0 into 0.
    check({
        {"jet_concat(NULL, NULL)", N},
        {"jet_concat(NULL)", N},
        {"jet_concat('a', NULL, 'b')", T("ab")},
        {"jet_concat(NULL, 3.5)", T("3.5")},
        {"jet_concat('x', 7.0)", T("x7")},
        {"jet_concat('x', 0.1 + 0.2)", T("x0.3")},
        {"jet_concat(5, 6)", T("56")},
        {"jet_concat('金额', 12, '元')", T("金额12元")},
        {"jet_concat(-2.5, '')", T("-2.5")},
        {"jet_concat(1e20, '')", T("1E+20")},
        {"jet_concat(1.5e20, '')", T("1.5E+20")},
        {"jet_concat(1e15, '')", T("1E+15")},
        {"jet_concat(123456789012345.0, '')", T("123456789012345")},
        {"jet_concat(1234567890123456.0, '')", T("1.23456789012346E+15")},
        {"jet_concat(0.0001, '')", T("0.0001")},
        {"jet_concat(0.00001, '')", T("1E-05")},
        {"jet_concat(0.000123, '')", T("0.000123")},
        {"jet_concat(1234567890123, '')", T("1234567890123")},
        {"jet_concat('', '')", T("")},
        {"jet_cstr(3.5)", T("3.5")},
        {"jet_cstr(7.0)", T("7")},
        {"jet_cstr(-0.0)", T("0")},
        {"jet_cstr('abc')", T("abc")},
        {"jet_cstr(NULL)", N},
    });
}

TEST_F(JetFunctions, IntegerConversionsRoundHalfToEven)
{
    // Halves go to the even neighbour, so 2.5 gives 2 and -2.5 gives -2. The range check comes
    // after rounding: 32767.5 rounds to 32768 and overflows, while -32768.5 rounds to the even
    // -32768 and fits. jet_clng checks the 32-bit range in the same way and reads hex text, so
    // &H1F is 31.
    check({
        {"jet_cint(2.5)", I(2)},
        {"jet_cint(3.5)", I(4)},
        {"jet_cint(-2.5)", I(-2)},
        {"jet_cint(-3.5)", I(-4)},
        {"jet_cint(2.51)", I(3)},
        {"jet_cint('12.5')", I(12)},
        {"jet_cint(32767.4)", I(32767)},
        {"jet_cint(32767.5)", E("jet_cint: Overflow")},  // rounds to 32768
        {"jet_cint(-32768.5)", I(-32768)},               // rounds to the even -32768
        {"jet_cint(-32769)", E("Overflow")},
        {"jet_cint('abc')", E("jet_cint: Type mismatch")},
        {"jet_cint(NULL)", N},
        {"jet_clng(2147483646.5)", I(2147483646)},
        {"jet_clng(2147483647.5)", E("Overflow")},
        {"jet_clng(-2147483648)", I(-2147483648LL)},
        {"jet_clng(2147483648)", E("Overflow")},
        {"jet_clng('&H1F')", I(31)},
    });
}

TEST_F(JetFunctions, OtherNumberConversions)
{
    // jet_cdbl accepts surrounding spaces, grouping commas and exponents, but not empty text.
    // jet_cbool gives 1 for any nonzero number and reads True and False without case. jet_int
    // rounds down (-2.5 gives -3) and jet_fix toward zero (-2.5 gives -2); both return an integer
    // for an integer argument and a real otherwise. Square roots of negatives, negative bases with
    // fractional exponents, zero to a negative power and results beyond the double range raise
    // errors.
    check({
        {"jet_cdbl('12.5')", R(12.5)},
        {"jet_cdbl('1,234.5')", R(1234.5)},
        {"jet_cdbl(' -1.5e2 ')", R(-150)},
        {"jet_cdbl(3)", R(3)},
        {"jet_cdbl('abc')", E("jet_cdbl: Type mismatch")},
        {"jet_cdbl('')", E("Type mismatch")},
        {"jet_cdbl(NULL)", N},
        {"jet_cbool(0)", I(0)},
        {"jet_cbool(5)", I(1)},
        {"jet_cbool(-0.5)", I(1)},
        {"jet_cbool('True')", I(1)},
        {"jet_cbool('false')", I(0)},
        {"jet_cbool('0')", I(0)},
        {"jet_cbool('abc')", E("Type mismatch")},
        {"jet_cbool(NULL)", N},
        {"jet_int(2.7)", R(2)},
        {"jet_int(-2.5)", R(-3)},
        {"jet_int('-2.5')", R(-3)},
        {"jet_int(5)", I(5)},
        {"jet_fix(2.7)", R(2)},
        {"jet_fix(-2.5)", R(-2)},
        {"jet_fix(-5)", I(-5)},
        {"jet_int(NULL)", N},
        {"jet_sgn(-3)", I(-1)},
        {"jet_sgn(0)", I(0)},
        {"jet_sgn(2.5)", I(1)},
        {"jet_sgn(NULL)", N},
        {"jet_sqr(16)", R(4)},
        {"jet_sqr(-1)", E("jet_sqr: Invalid procedure call")},
        {"jet_pow(2, 10)", R(1024)},
        {"jet_pow(2, -1)", R(0.5)},
        {"jet_pow(-8, 1.0/3)", E("Invalid procedure call")},
        {"jet_pow(0, -1)", E("Division by zero")},
        {"jet_pow(10, 400)", E("Overflow")},
        {"jet_pow(NULL, 2)", N},
    });
}

TEST_F(JetFunctions, RoundWorksOnTheBinaryDoubleLikeVba)
{
    // VBA scales by 10^n in binary, rounds half to even and scales back. Known VBA results
    // this reproduces: Round(3.825, 2) = 3.82, Round(3.875, 2) = 3.88, Round(1233.715, 2) =
    // 1233.71, Round(22.225, 2) = 22.22.
    check({
        {"jet_round(2.5)", R(2)},
        {"jet_round(3.5)", R(4)},
        {"jet_round(-2.5)", R(-2)},
        {"jet_round(2.4999)", R(2)},
        {"jet_round(0.125, 2)", R(0.12)},  // exactly 12.5 hundredths: to even
        {"jet_round(0.375, 2)", R(0.38)},
        {"jet_round(3.825, 2)", R(3.82)},  // 382.5 after scaling: to even
        {"jet_round(3.875, 2)", R(3.88)},
        {"jet_round(1233.715, 2)", R(1233.71)},  // scales to 123371.49999999999
        {"jet_round(22.225, 2)", R(22.22)},
        {"jet_round(2.675, 2)", R(2.68)},  // 2.675 * 100 is exactly 267.5 in doubles: to even
        {"jet_round(1.015, 2)", R(1.01)},  // scales to 101.49999999999999
        {"jet_round(1.23456, 3)", R(1.235)},
        {"jet_round(-1.23456, 3)", R(-1.235)},
        {"jet_round('2.5')", R(2)},
        {"jet_round(5, 2)", I(5)},
        {"jet_round(2.5, -1)", E("Invalid procedure call")},
        {"jet_round(NULL, 2)", N},
        {"jet_round(2.5, NULL)", N},
    });
}

TEST_F(JetFunctions, IntegerDivisionAndModRoundTheirOperandsFirst)
{
    // Both operands are rounded half to even before the division, and the quotient is cut toward
    // zero. The sign of a Mod result follows the dividend, so -7 Mod 3 is -1 and 7 Mod -3 is 1. A
    // divisor that rounds to 0 raises Division by zero even when it was not 0 before rounding. The
    // smallest 64-bit value Mod -1 must give 0 rather than overflow.
    check({
        {"jet_idiv(7, 2)", I(3)},
        {"jet_idiv(-7, 2)", I(-3)},
        {"jet_idiv(7, -2)", I(-3)},
        {"jet_idiv(-7, -2)", I(3)},
        {"jet_idiv(7.5, 2)", I(4)},    // 8 \ 2
        {"jet_idiv(6.5, 2)", I(3)},    // 6 \ 2
        {"jet_idiv(5, 2.5)", I(2)},    // 5 \ 2
        {"jet_idiv(-7.5, 2)", I(-4)},  // -8 \ 2
        {"jet_idiv('9', '2')", I(4)},
        {"jet_idiv(5, 0)", E("jet_idiv: Division by zero")},
        {"jet_idiv(5, 0.4)", E("Division by zero")},  // 0.4 rounds to 0
        {"jet_idiv(NULL, 2)", N},
        {"jet_idiv(2, NULL)", N},
        {"jet_idiv('x', 2)", E("Type mismatch")},
        {"jet_mod(7, 3)", I(1)},
        {"jet_mod(-7, 3)", I(-1)},
        {"jet_mod(7, -3)", I(1)},
        {"jet_mod(-7, -3)", I(-1)},
        {"jet_mod(7.5, 3)", I(2)},   // 8 Mod 3
        {"jet_mod(6.5, 4)", I(2)},   // 6 Mod 4
        {"jet_mod(10, 2.5)", I(0)},  // 10 Mod 2
        {"jet_mod(-9223372036854775808, -1)", I(0)},
        {"jet_mod(7, 0)", E("jet_mod: Division by zero")},
        {"jet_mod(7, -0.5)", E("Division by zero")},  // -0.5 rounds to 0
        {"jet_mod(NULL, 3)", N},
    });
}

TEST_F(JetFunctions, SubstringsCountCharactersNotBytes)
{
    // Positions and lengths count Unicode characters, so two CJK characters starting at the third
    // are the third and fourth ones. A start beyond the end gives empty text, a length beyond the
    // end is cut there, and the start rounds half to even. A start of 0 or a negative length is an
    // invalid call. Numbers are turned into their text first: jet_right of 3.25 takes 25, and
    // jet_len of 3.5 is 3.
    check({
        {"jet_mid('中华人民共和国', 3, 2)", T("人民")},
        {"jet_mid('中华人民共和国', 5)", T("共和国")},
        {"jet_mid('a中b', 2, 1)", T("中")},
        {"jet_mid('abc', 4)", T("")},
        {"jet_mid('abc', 10, 2)", T("")},
        {"jet_mid('abc', 2, 0)", T("")},
        {"jet_mid('abc', 2, 100)", T("bc")},
        {"jet_mid('abc', 2.5, 1)", T("b")},  // start rounds half to even: 2
        {"jet_mid(12345, 2, 3)", T("234")},
        {"jet_mid('abc', 0)", E("jet_mid: Invalid procedure call")},
        {"jet_mid('abc', 1, -1)", E("Invalid procedure call")},
        {"jet_mid(NULL, 1)", N},
        {"jet_mid('abc', NULL)", N},
        {"jet_left('中华人民', 2)", T("中华")},
        {"jet_left('abc', 10)", T("abc")},
        {"jet_left('abc', 0)", T("")},
        {"jet_left('abc', -1)", E("Invalid procedure call")},
        {"jet_left(NULL, 1)", N},
        {"jet_right('中华人民', 2)", T("人民")},
        {"jet_right('abc', 5)", T("abc")},
        {"jet_right('abc', 0)", T("")},
        {"jet_right(3.25, 2)", T("25")},
        {"jet_len('中华人民')", I(4)},
        {"jet_len('a中b')", I(3)},
        {"jet_len('')", I(0)},
        {"jet_len(3.5)", I(3)},
        {"jet_len(12345)", I(5)},
        {"jet_len(NULL)", N},
    });
}

TEST_F(JetFunctions, TrimCaseAndGeneratedTexts)
{
    // The trim functions remove only ASCII spaces, never tabs or ideographic spaces. Case mapping
    // covers non-ASCII letters and leaves CJK unchanged. jet_space and jet_string refuse negative
    // counts and counts above 1000000, whose limit appears in the message. jet_string repeats only
    // the first character of its text, or the character with a numeric code. jet_chr takes codes
    // down to -1, read as 16 bits, and refuses 70000. jet_asc returns the code of the first
    // character and refuses empty text.
    check({
        {"jet_trim('  a b  ')", T("a b")},
        {"jet_ltrim('  a b  ')", T("a b  ")},
        {"jet_rtrim('  a b  ')", T("  a b")},
        {"jet_trim(char(9) || 'a ')", T("\ta")},  // only spaces go
        {"jet_trim('　中　')", T("　中　")},      // ideographic spaces stay
        {"jet_trim(NULL)", N},
        {"jet_ucase('abc中é')", T("ABC中É")},
        {"jet_lcase('ÄBC')", T("äbc")},
        {"jet_ucase(2.5)", T("2.5")},
        {"jet_ucase(NULL)", N},
        {"jet_space(3)", T("   ")},
        {"jet_space(0)", T("")},
        {"jet_space(-1)", E("jet_space: Invalid procedure call")},
        {"jet_space(2000000)", E("1000000")},
        {"jet_space(NULL)", N},
        {"jet_string(3, 'ab')", T("aaa")},
        {"jet_string(2, '中文')", T("中中")},
        {"jet_string(3, 65)", T("AAA")},
        {"jet_string(3, '')", E("Invalid procedure call")},
        {"jet_string(2000000, 'a')", E("1000000")},
        {"jet_string(NULL, 'a')", N},
        {"jet_chr(65)", T("A")},
        {"jet_chr(20013)", T("中")},
        {"jet_chr(-1)", T("\xEF\xBF\xBF")},  // ChrW(-1) is U+FFFF
        {"jet_chr(70000)", E("jet_chr: Invalid procedure call")},
        {"jet_asc('A')", I(65)},
        {"jet_asc('中文')", I(20013)},
        {"jet_asc('')", E("jet_asc: Invalid procedure call")},
        {"jet_asc(NULL)", N},
    });
}

TEST_F(JetFunctions, SearchingAndComparingTexts)
{
    // jet_instr compares without case by default, including non-ASCII letters, and a compare
    // argument of 0 makes it binary. An optional start comes first and is counted in characters.
    // An empty search text returns the start, a start beyond the end returns 0, and a start of 0
    // is invalid. jet_replace compares binary unless its sixth argument is 1. It returns only the
    // text from start onward, replaces at most count matches when count is not -1, and leaves the
    // text unchanged when the search text is empty. jet_strcomp compares without case by default.
    check({
        {"jet_instr('abcabc', 'BC')", I(2)},  // Jet SQL compares text without case
        {"jet_instr(3, 'abcabc', 'bc')", I(5)},
        {"jet_instr('abc', 'x')", I(0)},
        {"jet_instr(1, 'abc', 'B', 0)", I(0)},
        {"jet_instr(1, 'abc', 'B', 1)", I(2)},
        {"jet_instr('中华人民', '人')", I(3)},
        {"jet_instr(3, '中华人民人', '人')", I(3)},
        {"jet_instr(4, '中华人民人', '人')", I(5)},
        {"jet_instr('Ä中ä', 'ä')", I(1)},
        {"jet_instr(2, 'Ä中ä', 'Ä')", I(3)},
        {"jet_instr(5, 'abc', 'a')", I(0)},
        {"jet_instr('abc', '')", I(1)},
        {"jet_instr(2, 'abc', '')", I(2)},
        {"jet_instr(0, 'abc', 'a')", E("jet_instr: Invalid procedure call")},
        {"jet_instr(NULL, 'a')", N},
        {"jet_instr('abc', NULL)", N},
        {"jet_instr(12345, 34)", I(3)},
        {"jet_replace('aAa', 'a', 'b')", T("bAb")},  // VBA's default is a binary comparison
        {"jet_replace('aAa', 'a', 'b', 1, -1, 1)", T("bbb")},
        {"jet_replace('ÄäÄ', 'ä', 'x', 1, -1, 1)", T("xxx")},
        {"jet_replace('abcabc', 'bc', 'X', 3)", T("caX")},  // the text from start on
        {"jet_replace('abab', 'a', '', 1, 1)", T("bab")},
        {"jet_replace('中华中', '中', 'X')", T("X华X")},
        {"jet_replace('abc', '', 'X')", T("abc")},
        {"jet_replace('abc', 'b', NULL)", N},
        {"jet_replace('abc', 'b', 'X', 0)", E("Invalid procedure call")},
        {"jet_strcomp('abc', 'ABC')", I(0)},
        {"jet_strcomp('abc', 'ABC', 0)", I(1)},  // "a" sorts after "A" in binary order
        {"jet_strcomp('a', 'b')", I(-1)},
        {"jet_strcomp('b', 'A')", I(1)},
        {"jet_strcomp('ab', 'abc')", I(-1)},
        {"jet_strcomp('ÄB', 'äb')", I(0)},
        {"jet_strcomp(NULL, 'a')", N},
    });
}

TEST_F(JetFunctions, ValReadsTheLeadingNumber)
{
    // jet_val skips spaces and tabs anywhere and stops at the first character that cannot continue
    // the number, such as a comma or a second point. An exponent with no digits is dropped. Hex of
    // up to 16 bits is read as a signed 16-bit value, so &H8000 is -32768, while &H10000 needs 32
    // bits and stays 65536. Beyond 32 bits it overflows. Text with no number gives 0. jet_str puts
    // a space in front of non-negative numbers and refuses text that is no number.
    check({
        {"jet_val('  12abc')", R(12)},
        {"jet_val('1 2 3')", R(123)},
        {"jet_val(' - 1' || char(9) || '2')", R(-12)},
        {"jet_val('&H1F')", R(31)},
        {"jet_val('&h1f')", R(31)},
        {"jet_val('&HFFFF')", R(-1)},  // 16-bit Integer
        {"jet_val('&H8000')", R(-32768)},
        {"jet_val('&H10000')", R(65536)},
        {"jet_val('&HFFFFFFFF')", R(-1)},  // 32-bit Long
        {"jet_val('&H1FFFFFFFF')", E("jet_val: Overflow")},
        {"jet_val('&O17')", R(15)},
        {"jet_val('1e3')", R(1000)},
        {"jet_val('1.5D2')", R(150)},
        {"jet_val('-3.5e-1x')", R(-0.35)},
        {"jet_val('1e')", R(1)},
        {"jet_val('1.2.3')", R(1.2)},
        {"jet_val('.5')", R(0.5)},
        {"jet_val('')", R(0)},
        {"jet_val('-')", R(0)},
        {"jet_val('abc')", R(0)},
        {"jet_val('1,234')", R(1)},  // a comma ends the number
        {"jet_val(12.5)", R(12.5)},
        {"jet_val(NULL)", N},
        {"jet_str(3.5)", T(" 3.5")},
        {"jet_str(-3.5)", T("-3.5")},
        {"jet_str(0)", T(" 0")},
        {"jet_str('12')", T(" 12")},
        {"jet_str('abc')", E("jet_str: Type mismatch")},
        {"jet_str(NULL)", N},
    });
}

TEST_F(JetFunctions, IsNumericAndIsDateAreFalseForNull)
{
    // NULL gives 0 from both instead of NULL. jet_isnumeric accepts what jet_cdbl or jet_val's hex
    // reading accept as a whole, but not trailing letters or a bare sign or exponent. jet_isdate
    // gives 0 for a number even though jet_cdate reads numbers as serials.
    check({
        {"jet_isnumeric('12.5')", I(1)},    {"jet_isnumeric(' 12 ')", I(1)},
        {"jet_isnumeric('1,234')", I(1)},   {"jet_isnumeric('&H1F')", I(1)},
        {"jet_isnumeric('1e5')", I(1)},     {"jet_isnumeric('-.5')", I(1)},
        {"jet_isnumeric(5)", I(1)},         {"jet_isnumeric(2.5)", I(1)},
        {"jet_isnumeric('abc')", I(0)},     {"jet_isnumeric('12abc')", I(0)},
        {"jet_isnumeric('')", I(0)},        {"jet_isnumeric('-')", I(0)},
        {"jet_isnumeric('1e')", I(0)},      {"jet_isnumeric(NULL)", I(0)},
        {"jet_isdate('2005-03-07')", I(1)}, {"jet_isdate('2005-03-07 13:45:00')", I(1)},
        {"jet_isdate('13:45')", I(1)},      {"jet_isdate('2005-02-30')", I(0)},
        {"jet_isdate('abc')", I(0)},        {"jet_isdate(38418)", I(0)},
        {"jet_isdate(NULL)", I(0)},
    });
}

// Creating an index proves which functions were registered as deterministic; one clock call inside
// the expression is enough to make the index fail.
TEST_F(JetFunctions, OnlyTheClockFunctionsAreNonDeterministic)
{
    // SQLite refuses non-deterministic functions in index expressions.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(d TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE INDEX i1 ON t(jet_year(d))", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE INDEX i2 ON t(jet_format(d, 'yyyy-mm'))", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const char *sql :
         {"CREATE INDEX i3 ON t(jet_concat(d, jet_now()))", "CREATE INDEX i4 ON t(jet_concat(d, jet_date()))",
          "CREATE INDEX i5 ON t(jet_concat(d, jet_time()))"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_ERROR);
    }
}

TEST_F(JetFunctions, FunctionsWorkOverTableRows)
{
    // The stored form passes jet_cdate unchanged; other forms are normalised.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE bill(rq TEXT, je REAL);"
                           "INSERT INTO bill VALUES('2005-03-07 13:45:00', 12.5), ('2005-3-8', 7), (NULL, NULL);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The NULL row gives NULL from jet_cdate, which group_concat skips. The sum adds 3 days from
    // the first row and 2 from the second, while the NULL row adds nothing, giving 5.
    check({
        {"group_concat(jet_cdate(rq), '|') FROM bill", T("2005-03-07 13:45:00|2005-03-08 00:00:00")},
        {"group_concat(jet_concat(jet_format(rq, 'mm-dd'), ':', je), '|') FROM bill",
         T("03-07:12.5|03-08:7|:")},  // the empty row still gives its ":"
        {"sum(jet_datediff('d', rq, '2005-03-10')) FROM bill", I(5)},
    });
    // A pattern that changes from row to row is read afresh for each row.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE shown(x, fmt TEXT);"
                           "INSERT INTO shown VALUES(1234.5, '#,0.00'), ('2005-03-07', 'yyyy年m月'), (0.25, '0%'),"
                           " (1234.5, 'yyyy'), (NULL, '0'), (7, NULL);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Each row's own pattern decides the result: a date pattern on a number formats its serial as
    // a date, a NULL value gives NULL, and a NULL pattern gives the general text.
    check({{"group_concat(coalesce(jet_format(x, fmt), 'NULL'), '|') FROM shown",
            T("1,234.50|2005年3月|25%|1903|NULL|7")}});  // serial 1234.5 lies in 1903
}

// Each function is called with every argument set to one awkward value, among them a blob, text
// that is not valid UTF-8 and the limits of integers and doubles. Each call is made again with the
// text d as first argument, so the date functions get past their interval check to the later
// arguments. Prepare must succeed, which checks the registered argument count, and the step may
// only give a row or an error.
TEST_F(JetFunctions, OddArgumentsNeverCrash)
{
    // Every function against awkward values: each call must end in a row or an error.
    const std::vector<std::string> values = {
        "NULL",
        "''",
        "' '",
        "'abc'",
        "'中文'",
        "x'FF80'",
        "CAST(x'C3' AS TEXT)",
        "0",
        "-1",
        "1e308",
        "-1e308",
        "9223372036854775807",
        "-9223372036854775808",
        "0.5",
        "'2005-03-07'",
        "'&H'",
        "'1e'",
        "'9999-12-31 23:59:59'",
    };
    const std::vector<std::pair<std::string, int>> functions = {
        {"jet_cdate", 1},    {"jet_year", 1},       {"jet_weekday", 2},   {"jet_dateadd", 3},   {"jet_datediff", 3},
        {"jet_datepart", 2}, {"jet_dateserial", 3}, {"jet_datevalue", 1}, {"jet_format", 2},    {"jet_concat", 2},
        {"jet_cstr", 1},     {"jet_cint", 1},       {"jet_clng", 1},      {"jet_cdbl", 1},      {"jet_cbool", 1},
        {"jet_int", 1},      {"jet_fix", 1},        {"jet_round", 2},     {"jet_sgn", 1},       {"jet_sqr", 1},
        {"jet_pow", 2},      {"jet_idiv", 2},       {"jet_mod", 2},       {"jet_mid", 3},       {"jet_left", 2},
        {"jet_right", 2},    {"jet_len", 1},        {"jet_trim", 1},      {"jet_ucase", 1},     {"jet_instr", 4},
        {"jet_space", 1},    {"jet_string", 2},     {"jet_replace", 6},   {"jet_chr", 1},       {"jet_asc", 1},
        {"jet_strcomp", 3},  {"jet_val", 1},        {"jet_str", 1},       {"jet_isnumeric", 1}, {"jet_isdate", 1},
    };
    for (const auto &[name, arity] : functions) {
        for (const std::string &a : values) {
            for (const std::string &first : {a, std::string("'d'")}) {
                std::string call = name + "(" + first;
                for (int k = 1; k < arity; ++k)
                    call += ", " + a;
                call += ")";
                SCOPED_TRACE(call);
                sqlite3_stmt *stmt = nullptr;
                ASSERT_EQ(sqlite3_prepare_v2(db, ("SELECT " + call).c_str(), -1, &stmt, nullptr), SQLITE_OK)
                    << sqlite3_errmsg(db);
                const int rc = sqlite3_step(stmt);
                EXPECT_TRUE(rc == SQLITE_ROW || rc == SQLITE_ERROR) << rc;
                sqlite3_finalize(stmt);
            }
        }
    }
}

// Switches Qt's default locale and the C locale to German for the lifetime of the object and
// restores both when it is destroyed. If the German C locale is not installed, C.UTF-8 is used
// instead.
class LocaleGuard {
public:
    // The C locale's name is copied into a string at once, because the text setlocale returns may
    // be overwritten by the next setlocale call.
    LocaleGuard() : previousQLocale(QLocale()), previousCLocale(std::setlocale(LC_ALL, nullptr))
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            std::setlocale(LC_ALL, "C.UTF-8");
    }
    ~LocaleGuard()
    {
        QLocale::setDefault(previousQLocale);
        std::setlocale(LC_ALL, previousCLocale.c_str());
    }
    // Copying is disabled, since each copy would restore the locales again when it is destroyed.
    LocaleGuard(const LocaleGuard &) = delete;
    LocaleGuard &operator=(const LocaleGuard &) = delete;

private:
    QLocale previousQLocale;
    std::string previousCLocale;
};

// Under a German locale, which writes a comma as the decimal mark, numbers must still use a point
// and comma grouping, names and weekday texts stay Chinese, and AM/PM parsing is unchanged, so
// every result matches the default locale.
TEST_F(JetFunctions, ResultsDoNotDependOnTheLocale)
{
    const LocaleGuard german;
    check({
        {"jet_format(1234567.891, '#,##0.00')", T("1,234,567.89")},
        {"jet_format(0.125, '0.00')", T("0.13")},
        {"jet_format('2005-03-07', 'Long Date')", T("2005年3月7日")},
        {"jet_format('2005-03-07', 'dddd')", T("星期一")},
        {"jet_concat(3.5, '|', 1e20)", T("3.5|1E+20")},
        {"jet_cstr(0.1 + 0.2)", T("0.3")},
        {"jet_cdbl('3.5')", R(3.5)},
        {"jet_cdbl('1,234.5')", R(1234.5)},
        {"jet_val('3.5')", R(3.5)},
        {"jet_isnumeric('3,5')", I(1)},  // the comma groups, as with a period decimal point
        {"jet_cint('2.5')", I(2)},
        {"jet_str(3.5)", T(" 3.5")},
        {"jet_cdate('2005-03-07 1:05 PM')", T("2005-03-07 13:05:00")},
    });
}

}  // namespace

// The value helpers that other parts of the server reuse.
TEST(JetValues, DateTextRoundTripsThroughSerials)
{
    using namespace zq::sql::jet;
    // Each text and serial pair must convert both ways. The first and last cases are the first day
    // of year 100 (-657434) and the last day of year 9999 (2958465), the range jet_cdate accepts.
    struct {
        const char *text;
        double serial;
    } const cases[] = {
        {"1899-12-30 00:00:00", 0.0},       {"1899-12-31 00:00:00", 1.0},   {"1900-01-01 00:00:00", 2.0},
        {"2005-03-07 18:00:00", 38418.75},  {"1899-12-29 06:00:00", -1.25}, {"0100-01-01 00:00:00", -657434.0},
        {"9999-12-31 00:00:00", 2958465.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto dt = parseDateText(std::string_view(c.text));
        ASSERT_TRUE(dt.has_value());
        EXPECT_DOUBLE_EQ(serialOf(*dt), c.serial);
        const auto back = dateTimeOfSerial(c.serial);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(formatStoredDateTime(*back), c.text);
    }
    // normaliseDateText gives the stored form for a valid date and an empty text for an invalid
    // one.
    EXPECT_EQ(normaliseDateText(QStringLiteral("2005/3/7 8:05")), QStringLiteral("2005-03-07 08:05:00"));
    EXPECT_TRUE(normaliseDateText(QStringLiteral("2005-02-30")).isEmpty());
}
