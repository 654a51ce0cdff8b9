/*
 * Converts between the value forms Jet uses: calendar dates, a linear count of seconds from
 * 1899-12-30, Jet date serials, date texts, number texts and VB numeric texts. Calendar arithmetic
 * runs through civil day-count formulas shifted by kUnixEpochDayNumber, so day 0 is 1899-12-30.
 * dateTimeOfSerial goes through linearSeconds, and the text parsers all fill a DateTime. Date
 * texts are read with a small byte cursor, and numeric texts are rebuilt into the form
 * std::from_chars reads, so the process locale never enters. currentDateTime shares one
 * process-wide test clock, guarded by a mutex and published through an atomic flag.
 */
#include "server/sql/jet_values.h"

#include "common/thread_safety.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <charconv>
#include <cmath>

namespace zq::sql::jet {

namespace {

// Used both ways: linearSeconds multiplies days by it and dateTimeOfLinearSeconds floor-divides
// seconds by it.
constexpr std::int64_t kSecondsPerDay = 86400;

// Howard Hinnant's days_from_civil: days since 1970-01-01.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from 1 March so the leap day ends the year, which moves January and
    // February into the previous year. Example: 1970-01-01 gives 0, and 1899-12-30 gives -25569,
    // which dayNumber turns into 0.
    y -= m <= 2;
    // Eras are 400-year blocks of 146097 days; subtracting 399 makes the division round towards
    // minus infinity for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// 1970-01-01 is Jet serial 25569.
constexpr std::int64_t kUnixEpochDayNumber = 25569;

// C++ division rounds towards zero, so negatives need this: floorDiv(-1, 86400) is -1, not 0, and
// the last second before 1899-12-30 lands on 1899-12-29 at 23:59:59.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A forward-only reader over UTF-8 bytes for the date parser.
struct Cursor {
    std::string_view text;
    // Stays within 0..text.size(); peek returns '\0' at the end, which no caller's test matches,
    // so the reading loops stop there without separate bounds checks.
    std::size_t pos = 0;

    bool atEnd() const { return pos >= text.size(); }
    char peek() const { return atEnd() ? '\0' : text[pos]; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++pos;
        return true;
    }
    bool take(std::string_view s)
    {
        if (text.substr(pos, s.size()) != s)
            return false;
        pos += s.size();
        return true;
    }
    // Reads 1..maxDigits decimal digits; returns the count read (0 when none).
    int number(int maxDigits, int &value)
    {
        // Stops at maxDigits even when more digits follow, so in "123:45" the hour reads 12 and
        // the caller's colon test then fails on the 3.
        int count = 0;
        value = 0;
        while (count < maxDigits && isDigit(peek())) {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++count;
        }
        return count;
    }
    void skipBlanks()
    {
        while (isBlank(peek()))
            ++pos;
    }
};

bool validTime(int h, int m, int s) { return h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 59; }

// Years are kept to Jet's 100..9999 range, and the month is tested before daysInMonth is
// consulted.
bool validDate(int y, int m, int d)
{
    return y >= kMinYear && y <= kMaxYear && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m);
}

// Folds only ASCII a..z; every other byte must match exactly, so multi-byte UTF-8 never folds.
bool asciiEqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// The time part: H:MM[:SS[.fff]] with an optional AM/PM marker.
bool parseTime(Cursor &c, DateTime &dt)
{
    int h = 0, m = 0, s = 0;
    if (c.number(2, h) == 0 || !c.take(':') || c.number(2, m) == 0)
        return false;
    if (c.take(':')) {
        if (c.number(2, s) == 0)
            return false;
        if (c.take('.')) {
            int ignored = 0;
            // Fractional digits are consumed in runs of up to nine and thrown away, so the seconds
            // are truncated, not rounded.
            while (c.number(9, ignored) > 0) {}
        }
    }
    c.skipBlanks();
    const std::string_view rest = c.text.substr(c.pos);
    // The marker may follow after blanks. It needs an hour of 1..12 and maps 12 AM to 0, 12 PM to
    // 12 and 1 PM to 13 through h % 12 plus 12. Any text after it is left for the caller's end
    // test.
    const bool am = rest.size() >= 2 && asciiEqualsIgnoringCase(rest.substr(0, 2), "AM");
    const bool pm = rest.size() >= 2 && asciiEqualsIgnoringCase(rest.substr(0, 2), "PM");
    if (am || pm) {
        if (h < 1 || h > 12)
            return false;
        h = (h % 12) + (pm ? 12 : 0);
        c.pos += 2;
    }
    // Checked after the AM/PM step, so 24:00 and 10:60 fail here.
    if (!validTime(h, m, s))
        return false;
    dt.hour = h;
    dt.minute = m;
    dt.second = s;
    return true;
}

// Callers have already checked that both bytes are digits.
int twoDigits(const char *p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Writes exactly width digits right to left with zero padding; only the low width digits of value
// are written.
void putDigits(char *out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// Fills exactly 19 bytes with no terminator, which is why both callers give the length explicitly.
void writeStored(const DateTime &dt, char out[19])
{
    putDigits(out, dt.year, 4);
    out[4] = '-';
    putDigits(out + 5, dt.month, 2);
    out[7] = '-';
    putDigits(out + 8, dt.day, 2);
    out[10] = ' ';
    putDigits(out + 11, dt.hour, 2);
    out[13] = ':';
    putDigits(out + 14, dt.minute, 2);
    out[16] = ':';
    putDigits(out + 17, dt.second, 2);
}

}  // namespace

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Returns 0 for a month outside 1..12, so any day test against it fails.
int daysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Shifts the 1970-based day count by 25569, so 1899-12-30 is 0 and 1900-01-01 is 2.
std::int64_t dayNumber(int year, int month, int day)
{
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpochDayNumber;
}

// Inverse of dayNumber: 0 gives 1899-12-30, 25569 gives 1970-01-01.
void dateOfDayNumber(std::int64_t days, int &year, int &month, int &day)
{
    // Hinnant's civil_from_days.
    const std::int64_t z = days - kUnixEpochDayNumber + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // The computed year starts in March, so months 1 and 2 belong to the next civil year.
    year = static_cast<int>(y + (m <= 2));
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

// The time is always added, even before day 0: 1899-12-29 06:00 is -86400 + 21600 = -64800.
std::int64_t linearSeconds(const DateTime &dt)
{
    return dayNumber(dt.year, dt.month, dt.day) * kSecondsPerDay + dt.hour * 3600 + dt.minute * 60 + dt.second;
}

DateTime dateTimeOfLinearSeconds(std::int64_t seconds)
{
    // Floor division keeps secondOfDay within 0..86399 for negative counts too.
    const std::int64_t days = floorDiv(seconds, kSecondsPerDay);
    const auto secondOfDay = static_cast<int>(seconds - days * kSecondsPerDay);
    DateTime dt;
    dateOfDayNumber(days, dt.year, dt.month, dt.day);
    dt.hour = secondOfDay / 3600;
    dt.minute = secondOfDay / 60 % 60;
    dt.second = secondOfDay % 60;
    return dt;
}

bool inJetRange(const DateTime &dt) { return dt.year >= kMinYear && dt.year <= kMaxYear; }

// The serial bounds below are loose; the exact year limits are applied to the result through
// inJetRange.
std::optional<DateTime> dateTimeOfSerial(double serial)
{
    // Serials of 100-01-01 and of the last second of 9999-12-31, with room for the rounding.
    if (!std::isfinite(serial) || serial < -657435.0 || serial > 2958466.0)
        return std::nullopt;
    const double wholeDays = std::trunc(serial);
    // The fraction counts forwards on both sides of day 0. For -1.25, wholeDays is -1 and fraction
    // 0.25, giving -86400 + 21600 = -64800 seconds, which is 1899-12-29 06:00. For -0.5, trunc
    // gives day 0, the same 12:00 as 0.5.
    const double fraction = std::fabs(serial - wholeDays);
    // A fraction that rounds to 86400 seconds carries into the next day through the linear count:
    // 0.99999999 becomes day 1 at 00:00.
    const auto seconds = static_cast<std::int64_t>(wholeDays) * kSecondsPerDay
        + static_cast<std::int64_t>(std::llround(fraction * kSecondsPerDay));
    DateTime dt = dateTimeOfLinearSeconds(seconds);
    if (!inJetRange(dt))
        return std::nullopt;
    return dt;
}

double serialOf(const DateTime &dt)
{
    const std::int64_t days = dayNumber(dt.year, dt.month, dt.day);
    const double time = (dt.hour * 3600 + dt.minute * 60 + dt.second) / static_cast<double>(kSecondsPerDay);
    // Mirrors dateTimeOfSerial: before day 0 the time is subtracted, so 1899-12-29 06:00 gives -1
    // - 0.25 = -1.25. Day 0 itself adds, so a time alone comes out positive.
    return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

bool isStoredDateTimeForm(std::string_view s)
{
    // Only the exact 19-byte shape passes this test; the date and time are then validated, so
    // "2005-02-30 00:00:00" is not stored form.
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':')
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (!isDigit(s[static_cast<std::size_t>(i)]))
            return false;
    const char *p = s.data();
    const int year = twoDigits(p) * 100 + twoDigits(p + 2);
    return validDate(year, twoDigits(p + 5), twoDigits(p + 8))
        && validTime(twoDigits(p + 11), twoDigits(p + 14), twoDigits(p + 17));
}

// Tries the stored form first. Otherwise a leading number of up to four digits followed by ':' is
// a time alone on the default 1899-12-30, and any other leading number must be a four-digit year.
// Success needs the whole trimmed text consumed.
std::optional<DateTime> parseDateText(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);

    DateTime dt;
    if (isStoredDateTimeForm(text)) {
        const char *p = text.data();
        dt.year = twoDigits(p) * 100 + twoDigits(p + 2);
        dt.month = twoDigits(p + 5);
        dt.day = twoDigits(p + 8);
        dt.hour = twoDigits(p + 11);
        dt.minute = twoDigits(p + 14);
        dt.second = twoDigits(p + 17);
        return dt;
    }

    Cursor c{text};
    int first = 0;
    const int firstDigits = c.number(4, first);
    if (firstDigits == 0)
        return std::nullopt;

    if (c.peek() == ':') {
        // A time alone lies on day 0 of the serial scale.
        c.pos = 0;
        if (!parseTime(c, dt) || !c.atEnd())
            return std::nullopt;
        return dt;
    }

    // Only year-first dates are read here, so "3/7/2005" is rejected.
    if (firstDigits != 4)
        return std::nullopt;
    int month = 0, day = 0;
    // The CJK markers are compared byte-for-byte against the UTF-8 text.
    if (c.take("年")) {
        if (c.number(2, month) == 0 || !c.take("月") || c.number(2, day) == 0 || !c.take("日"))
            return std::nullopt;
    } else {
        const char separator = c.peek();
        if (separator != '-' && separator != '/')
            return std::nullopt;
        ++c.pos;
        // Both separators must be the same character, so "2005-03/07" fails.
        if (c.number(2, month) == 0 || !c.take(separator) || c.number(2, day) == 0)
            return std::nullopt;
    }
    if (!validDate(first, month, day))
        return std::nullopt;
    dt.year = first;
    dt.month = month;
    dt.day = day;
    if (c.atEnd())
        return dt;

    // Either 'T' or at least one blank must separate the date and the time: "2005-03-0713:45"
    // fails because the day stops at two digits.
    if (c.take('T')) {
        // ISO form: the time follows at once.
    } else if (isBlank(c.peek())) {
        c.skipBlanks();
    } else {
        return std::nullopt;
    }
    if (!parseTime(c, dt) || !c.atEnd())
        return std::nullopt;
    return dt;
}

std::optional<DateTime> parseDateText(const QString &text)
{
    // Converted to UTF-8 so the multi-byte markers match the byte literals in the parser.
    const QByteArray utf8 = text.toUtf8();
    return parseDateText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::string formatStoredDateTime(const DateTime &dt)
{
    char buffer[19];
    writeStored(dt, buffer);
    return std::string(buffer, sizeof buffer);
}

QString formatStoredDateTimeQ(const DateTime &dt)
{
    char buffer[19];
    writeStored(dt, buffer);
    return QString::fromLatin1(buffer, sizeof buffer);
}

QString normaliseDateText(const QString &text)
{
    const auto dt = parseDateText(text);
    return dt ? formatStoredDateTimeQ(*dt) : QString();
}

// to_chars in general form with 15 significant digits follows printf's %g. It uses exponent form
// when the exponent is below -4 or at least 15, and it drops trailing zeros. So 0.1 + 0.2 prints
// as 0.3 and 1e20 as 1E+20.
std::string numberText(double value)
{
    if (value == 0.0)
        return "0";  // also for -0, which VB never shows
    if (!std::isfinite(value))
        return value > 0 ? "1.#INF" : "-1.#INF";
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string text(buffer, result.ptr);
    for (char &ch : text)
        if (ch == 'e')
            ch = 'E';
    return text;
}

std::string numberText(std::int64_t value)
{
    // 24 bytes hold the 20 characters of the most negative 64-bit value.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

namespace {

// "&H..." and "&O..." (or "&" with octal digits) integers; VB gives them the smallest of
// Integer and Long that holds their bits, so &HFFFF is -1 and &H10000 is 65536.
std::optional<double> radixInteger(Cursor &c)
{
    if (!c.take('&'))
        return std::nullopt;
    // A bare '&' followed by digits reads octal; 'O' or 'o' only names the same base.
    int base = 8;
    if (c.peek() == 'H' || c.peek() == 'h') {
        base = 16;
        ++c.pos;
    } else if (c.peek() == 'O' || c.peek() == 'o') {
        ++c.pos;
    }
    std::uint64_t value = 0;
    int digits = 0;
    for (;; ++c.pos) {
        const char ch = c.peek();
        int digit = -1;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (base == 16 && ch >= 'a' && ch <= 'f')
            digit = ch - 'a' + 10;
        else if (base == 16 && ch >= 'A' && ch <= 'F')
            digit = ch - 'A' + 10;
        // A digit beyond the base ends the number, so "&18" stops after 1 and leaves "8" for the
        // caller.
        if (digit < 0 || digit >= base)
            break;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        ++digits;
        // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiply and
        // the 64-bit arithmetic cannot wrap.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    // A prefix with no digits, such as "&H", reads as 0.
    if (digits == 0)
        return 0.0;
    // &HFFFFFFFF lies beyond 0xFFFF, so it takes the 32-bit path and gives -1.
    if (value <= 0xFFFF)
        return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

}  // namespace

// Rebuilds the text into a form std::from_chars takes: no '+', no grouping commas, and 'e' for the
// D exponent letter. Every byte of the trimmed input must be read.
std::optional<double> parseNumericText(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;

    if (text.front() == '&') {
        Cursor c{text};
        const auto value = radixInteger(c);
        // pos < 2 rejects a lone "&"; text after the digits fails the end test.
        if (!value || !c.atEnd() || c.pos < 2)
            return std::nullopt;
        return value;
    }

    // Collect the number without grouping commas, in the form from_chars reads.
    std::string clean;
    clean.reserve(text.size());
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-') {
        if (text[i] == '-')
            clean.push_back('-');
        ++i;
    }
    int mantissaDigits = 0;
    // A comma counts only after at least one digit and before the decimal point: "1,234" is 1234,
    // while ",5" and "1.2,3" are rejected.
    while (i < text.size() && (isDigit(text[i]) || (text[i] == ',' && mantissaDigits > 0))) {
        if (text[i] != ',') {
            clean.push_back(text[i]);
            ++mantissaDigits;
        }
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        clean.push_back('.');
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            clean.push_back(text[i]);
            ++mantissaDigits;
            ++i;
        }
    }
    // A sign or point alone, such as "-" or ".", is not numeric.
    if (mantissaDigits == 0)
        return std::nullopt;
    // "1D3" reads as 1000; an E or D with no digits after it rejects the text.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        clean.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            clean.push_back(text[i++]);
        int exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) {
            clean.push_back(text[i++]);
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    // from_chars reports overflow through ec, so "1E999" is not numeric.
    if (result.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Unlike parseNumericText, reading stops at the first unusable character instead of failing.
// Commas end the number ("1,234" is 1), and a '&' prefix may be followed by anything ("&H1Fzz" is
// 31).
std::optional<double> valOfText(std::string_view text)
{
    // VB drops blanks, tabs and line feeds anywhere before reading.
    std::string squeezed;
    squeezed.reserve(text.size());
    // " 1 2 3" reads as 123 because the blanks go before any parsing.
    for (char ch : text)
        if (ch != ' ' && ch != '\t' && ch != '\n')
            squeezed.push_back(ch);

    if (!squeezed.empty() && squeezed.front() == '&') {
        Cursor c{squeezed};
        return radixInteger(c);
    }

    std::string number;
    std::size_t i = 0;
    if (i < squeezed.size() && (squeezed[i] == '+' || squeezed[i] == '-')) {
        if (squeezed[i] == '-')
            number.push_back('-');
        ++i;
    }
    int digits = 0;
    while (i < squeezed.size() && isDigit(squeezed[i])) {
        number.push_back(squeezed[i++]);
        ++digits;
    }
    if (i < squeezed.size() && squeezed[i] == '.') {
        number.push_back('.');
        ++i;
        while (i < squeezed.size() && isDigit(squeezed[i])) {
            number.push_back(squeezed[i++]);
            ++digits;
        }
    }
    // No digits at all, as in "abc" or "-", gives 0, not an empty result.
    if (digits == 0)
        return 0.0;
    if (i < squeezed.size() && (squeezed[i] == 'e' || squeezed[i] == 'E' || squeezed[i] == 'd' || squeezed[i] == 'D')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < squeezed.size() && (squeezed[j] == '+' || squeezed[j] == '-'))
            exponent.push_back(squeezed[j++]);
        bool any = false;
        while (j < squeezed.size() && isDigit(squeezed[j])) {
            exponent.push_back(squeezed[j++]);
            any = true;
        }
        // An exponent without digits is dropped, so "5E" and "5E+" read as 5.
        if (any)
            number += exponent;
    }
    double value = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // Only an out-of-range result is refused; otherwise the parsed value is returned.
    if (result.ec == std::errc::result_out_of_range)
        return std::nullopt;
    return value;
}

// Exact halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. For -2.5, floor is -3 and
// fmod(-3, 2) is -1, so the result is -2. Infinities and NaN pass through unchanged.
double roundHalfEven(double value)
{
    if (!std::isfinite(value))
        return value;
    const double lower = std::floor(value);
    const double difference = value - lower;
    if (difference > 0.5)
        return lower + 1.0;
    if (difference < 0.5)
        return lower;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

namespace {

// The atomic flag lets currentDateTime skip the mutex while no test clock is set; fixedClock
// itself is read and written only under the mutex.
zq::Mutex clockMutex;
std::atomic<bool> clockFixed{false};
QDateTime fixedClock ZQ_GUARDED_BY(clockMutex);

}  // namespace

QDateTime currentDateTime()
{
    // The acquire load pairs with the release store in setClockForTesting.
    if (!clockFixed.load(std::memory_order_acquire))
        return QDateTime::currentDateTime();
    // isValid is checked again under the lock, because a test may clear the clock between the flag
    // load and the lock.
    zq::MutexLock lock(clockMutex);
    return fixedClock.isValid() ? fixedClock : QDateTime::currentDateTime();
}

void setClockForTesting(const QDateTime &fixed)
{
    zq::MutexLock lock(clockMutex);
    fixedClock = fixed;
    // The flag is stored after the clock, under the same lock. An invalid QDateTime clears the
    // flag, so later calls go straight to the system clock.
    clockFixed.store(fixed.isValid(), std::memory_order_release);
}

}  // namespace zq::sql::jet
