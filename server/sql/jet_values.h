#pragma once
// Value conversions of the Jet engine, shared by the SQLite functions and by anyone who needs
// the same texts: date texts in every form the clients send, the stored date-time form
// "YYYY-MM-DD HH:MM:SS", Jet date serials (days since 1899-12-30, fraction = time of day),
// number-to-text as Jet's CStr does it, VB-style numeric text, and the clock behind Now().
// Everything here is independent of the process locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QDateTime;
class QString;

namespace zq::sql::jet {

struct DateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;

    friend bool operator==(const DateTime &, const DateTime &) = default;
};

// Jet's date range: 100-01-01 to 9999-12-31.
inline constexpr int kMinYear = 100;
inline constexpr int kMaxYear = 9999;

bool isLeapYear(int year);
int daysInMonth(int year, int month);

// Days since 1899-12-30 of a calendar date (proleptic Gregorian); negative before it.
std::int64_t dayNumber(int year, int month, int day);
// The calendar date of a day number.
void dateOfDayNumber(std::int64_t days, int &year, int &month, int &day);

// Seconds since 1899-12-30 00:00:00 on a straight time line. Unlike the serial, this
// runs forwards before 1899-12-30 too, so arithmetic on it is plain subtraction.
std::int64_t linearSeconds(const DateTime &dt);
DateTime dateTimeOfLinearSeconds(std::int64_t seconds);
bool inJetRange(const DateTime &dt);

// A Jet date serial to a date-time, the time rounded to the second. Jet writes times before
// 1899-12-30 with the day counting down and the fraction still counting the time forwards
// (-1.25 is 1899-12-29 06:00), which this follows. Empty when outside Jet's range or not finite.
std::optional<DateTime> dateTimeOfSerial(double serial);
double serialOf(const DateTime &dt);

// Any date text the system accepts: "2005-03-07", "2005-3-7", "2005/03/07",
// "2005-03-07 13:45", "2005-03-07 13:45:00", "2005-03-07T13:45:00", fractional seconds
// (dropped), "2005年3月7日", a 12-hour time with AM/PM, and a time alone ("13:45:00"),
// which lies on 1899-12-30. Surrounding blanks are ignored. Invalid calendar dates
// ("2005-02-30") and times ("24:00") are not dates.
std::optional<DateTime> parseDateText(std::string_view utf8);
std::optional<DateTime> parseDateText(const QString &text);

// True when `utf8` is already the stored form "YYYY-MM-DD HH:MM:SS" of a valid date-time.
bool isStoredDateTimeForm(std::string_view utf8);

// "YYYY-MM-DD HH:MM:SS", the one form date-time columns hold.
std::string formatStoredDateTime(const DateTime &dt);
QString formatStoredDateTimeQ(const DateTime &dt);
// The stored form of any accepted date text; an empty QString when it is not a date.
QString normaliseDateText(const QString &text);

// Jet's CStr of a number: 15 significant digits, no trailing zeros, exponent form beyond
// them or below 1E-04 ("1E+20", "1.5E-05"); integers are written whole.
std::string numberText(double value);
std::string numberText(std::int64_t value);

// A text that Jet converts to a number (CDbl, IsNumeric, arithmetic): blanks around it, an
// optional sign, digits with optional "," grouping, a decimal point, an exponent with E or D,
// or "&H"/"&O" hexadecimal and octal integers. Empty when the text is not numeric.
std::optional<double> parseNumericText(std::string_view utf8);

// VB's Val: leading blanks skipped, blanks, tabs and line feeds inside ignored, reading stops
// at the first character that cannot continue a number ("12abc" is 12, "" is 0); "&H"/"&O"
// prefixes read hexadecimal and octal integers, which like VB's are 16-bit signed up to
// &HFFFF and 32-bit signed up to &HFFFFFFFF. Empty when the number overflows: a hexadecimal
// or octal number beyond 32 bits, or an exponent beyond a double's range.
std::optional<double> valOfText(std::string_view utf8);

// Round half to even, as CInt, CLng, Round and the integer operators of Jet do.
double roundHalfEven(double value);

// The local date and time behind Now(), Date() and Time(). Thread-safe.
QDateTime currentDateTime();
// Test-only: makes currentDateTime() return `fixed` for the whole process; an invalid
// QDateTime gives the system clock back. Not for production code.
void setClockForTesting(const QDateTime &fixed);

}  // namespace zq::sql::jet
