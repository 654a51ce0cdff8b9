/*
 * Splits Jet SQL text into tokens for the translator: words with an optional keyword, numbers,
 * texts, quoted names, date literals, parameters and symbols, each with its start offset and
 * length in UTF-16 units. One Lexer pass skips blanks and comments between tokens and ends the
 * list with an End token at the text's length. Malformed input throws TranslateFailure with a
 * message and the offending position. Date literals are rewritten by normaliseDateLiteral into the
 * stored "YYYY-MM-DD HH:MM:SS" form, using this file's own digit reader and calendar check.
 */
#include "server/sql/lexer.h"

#include <QHash>

namespace zq::sql::detail {

namespace {

// Built once on first use; the keys are upper case, so lookups pass the word through toUpper.
const QHash<QString, Keyword> &keywordTable()
{
    static const QHash<QString, Keyword> table = {
        {QStringLiteral("ALL"), Keyword::All},
        {QStringLiteral("AND"), Keyword::And},
        {QStringLiteral("AS"), Keyword::As},
        {QStringLiteral("ASC"), Keyword::Asc},
        {QStringLiteral("BETWEEN"), Keyword::Between},
        {QStringLiteral("BY"), Keyword::By},
        {QStringLiteral("CROSS"), Keyword::Cross},
        {QStringLiteral("DELETE"), Keyword::Delete},
        {QStringLiteral("DESC"), Keyword::Desc},
        {QStringLiteral("DISTINCT"), Keyword::Distinct},
        {QStringLiteral("DISTINCTROW"), Keyword::DistinctRow},
        {QStringLiteral("EQV"), Keyword::Eqv},
        {QStringLiteral("ESCAPE"), Keyword::Escape},
        {QStringLiteral("EXISTS"), Keyword::Exists},
        {QStringLiteral("FALSE"), Keyword::False},
        {QStringLiteral("FROM"), Keyword::From},
        {QStringLiteral("FULL"), Keyword::Full},
        {QStringLiteral("GROUP"), Keyword::Group},
        {QStringLiteral("HAVING"), Keyword::Having},
        {QStringLiteral("IMP"), Keyword::Imp},
        {QStringLiteral("IN"), Keyword::In},
        {QStringLiteral("INNER"), Keyword::Inner},
        {QStringLiteral("INSERT"), Keyword::Insert},
        {QStringLiteral("INTO"), Keyword::Into},
        {QStringLiteral("IS"), Keyword::Is},
        {QStringLiteral("JOIN"), Keyword::Join},
        {QStringLiteral("LEFT"), Keyword::Left},
        {QStringLiteral("LIKE"), Keyword::Like},
        {QStringLiteral("MOD"), Keyword::Mod},
        {QStringLiteral("NOT"), Keyword::Not},
        {QStringLiteral("NULL"), Keyword::Null},
        {QStringLiteral("ON"), Keyword::On},
        {QStringLiteral("OR"), Keyword::Or},
        {QStringLiteral("ORDER"), Keyword::Order},
        {QStringLiteral("OUTER"), Keyword::Outer},
        {QStringLiteral("PERCENT"), Keyword::Percent},
        {QStringLiteral("RIGHT"), Keyword::Right},
        {QStringLiteral("SELECT"), Keyword::Select},
        {QStringLiteral("SET"), Keyword::Set},
        {QStringLiteral("TOP"), Keyword::Top},
        {QStringLiteral("TRUE"), Keyword::True},
        {QStringLiteral("UNION"), Keyword::Union},
        {QStringLiteral("UPDATE"), Keyword::Update},
        {QStringLiteral("VALUES"), Keyword::Values},
        {QStringLiteral("WHERE"), Keyword::Where},
        {QStringLiteral("XOR"), Keyword::Xor},
    };
    return table;
}

// Surrogates let letters outside the BMP, which take two UTF-16 units, appear in names; combining
// marks may continue a name but not start one.
bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c.isSurrogate(); }

bool isNamePart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c.isSurrogate() || c.isMark(); }

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// One UTF-16 unit of text for error messages.
QString shown(const QString &sql, int position) { return sql.mid(position, 1); }

// Every lexing error leaves through this exception, so a caller never receives a partial token
// list.
[[noreturn]] void fail(const QString &message, int position) { throw TranslateFailure{message, position}; }

class Lexer {
public:
    // Holds a reference to sql, so a Lexer must not outlive the string; tokenize keeps it alive
    // for the whole run.
    explicit Lexer(const QString &sql) : sql_(sql), data_(sql.constData()), size_(int(sql.size())) {}

    std::vector<Token> run()
    {
        std::vector<Token> tokens;
        // Capacity guess of one token per three characters, plus room for the End token; the
        // vector still grows past it.
        tokens.reserve(size_ / 3 + 2);
        while (true) {
            skipBlanksAndComments();
            if (at_ >= size_)
                break;
            tokens.push_back(next());
        }
        // The End token marks the position just past the text, so the parser always has a final
        // token to look at.
        Token end;
        end.kind = TokenKind::End;
        end.position = size_;
        tokens.push_back(end);
        return tokens;
    }

private:
    QChar peek(int ahead = 0) const
    {
        const int i = at_ + ahead;
        // Returns a null QChar past the end, which matches none of the characters tested, so
        // look-ahead needs no bounds checks.
        return i < size_ ? data_[i] : QChar();
    }

    void skipBlanksAndComments()
    {
        while (at_ < size_) {
            const QChar c = data_[at_];
            if (c.isSpace()) {
                ++at_;
            } else if (c == QLatin1Char('-') && peek(1) == QLatin1Char('-')) {
                // A "--" comment runs up to the newline but leaves it, and the next pass of the
                // loop skips it as a blank.
                while (at_ < size_ && data_[at_] != QLatin1Char('\n'))
                    ++at_;
            } else if (c == QLatin1Char('/') && peek(1) == QLatin1Char('*')) {
                const int start = at_;
                at_ += 2;
                while (at_ < size_ && !(data_[at_] == QLatin1Char('*') && peek(1) == QLatin1Char('/')))
                    ++at_;
                if (at_ >= size_)
                    fail(QStringLiteral("unterminated comment at position %1").arg(start), start);
                at_ += 2;
            } else {
                break;
            }
        }
    }

    Token make(TokenKind kind, int start, QString text)
    {
        Token t;
        t.kind = kind;
        t.position = start;
        // The length spans the raw source, quotes and brackets included, while text may hold the
        // unescaped value.
        t.length = at_ - start;
        t.text = std::move(text);
        return t;
    }

    Token next()
    {
        const int start = at_;
        const QChar c = data_[at_];
        if (isNameStart(c))
            return word(start);
        // ".5" starts a number, while a '.' not followed by a digit is the qualifier symbol.
        if (isDigit(c) || (c == QLatin1Char('.') && isDigit(peek(1))))
            return number(start);
        switch (c.unicode()) {
        case '\'':
        case '"':
            return string(start, c);
        case '[':
            return bracketed(start, QLatin1Char(']'));
        case '`':
            return bracketed(start, QLatin1Char('`'));
        case '#':
            return date(start);
        case ':':
            return namedParameter(start);
        case '?':
            ++at_;
            return make(TokenKind::PositionalParameter, start, QStringLiteral("?"));
        // "<>" and "<=" become one symbol; '!' and other unlisted characters fall to the error
        // below.
        case '<':
            ++at_;
            if (peek() == QLatin1Char('>') || peek() == QLatin1Char('=')) {
                ++at_;
                return make(TokenKind::Symbol, start, sql_.mid(start, 2));
            }
            return make(TokenKind::Symbol, start, QStringLiteral("<"));
        case '>':
            ++at_;
            if (peek() == QLatin1Char('=')) {
                ++at_;
                return make(TokenKind::Symbol, start, QStringLiteral(">="));
            }
            return make(TokenKind::Symbol, start, QStringLiteral(">"));
        case '(':
        case ')':
        case ',':
        case '.':
        case ';':
        case '*':
        case '+':
        // '-' reaches here only when no second '-' follows, since "--" was taken as a comment.
        case '-':
        case '/':
        case '\\':
        case '^':
        case '&':
        case '=':
            ++at_;
            return make(TokenKind::Symbol, start, QString(c));
        default:
            break;
        }
        // Positions in the message count UTF-16 units from the start of the SQL.
        fail(QStringLiteral("unexpected character '%1' at position %2").arg(shown(sql_, start)).arg(start), start);
    }

    Token word(int start)
    {
        while (at_ < size_ && isNamePart(data_[at_]))
            ++at_;
        Token t = make(TokenKind::Word, start, sql_.mid(start, at_ - start));
        // DISTINCTROW, the longest keyword, has 11 characters, so longer words skip the lookup.
        if (t.length <= 11) {
            const auto found = keywordTable().constFind(t.text.toUpper());
            if (found != keywordTable().constEnd())
                t.keyword = found.value();
        }
        return t;
    }

    Token number(int start)
    {
        while (at_ < size_ && isDigit(data_[at_]))
            ++at_;
        if (peek() == QLatin1Char('.')) {
            ++at_;
            while (at_ < size_ && isDigit(data_[at_]))
                ++at_;
        }
        // An exponent needs a digit after 'e' and its optional sign: "1e" and "1e+" fail, while
        // "1e+5" is accepted.
        if (peek() == QLatin1Char('e') || peek() == QLatin1Char('E')) {
            int ahead = 1;
            if (peek(1) == QLatin1Char('+') || peek(1) == QLatin1Char('-'))
                ahead = 2;
            if (!isDigit(peek(ahead)))
                fail(QStringLiteral("malformed number near '%1' at position %2")
                         .arg(sql_.mid(start, at_ - start + 1))
                         .arg(start),
                     start);
            at_ += ahead;
            while (at_ < size_ && isDigit(data_[at_]))
                ++at_;
        }
        // A number may not run into a name or a second point, so "12abc" and "1.2.3" fail instead
        // of splitting into two tokens.
        if (at_ < size_ && (isNamePart(data_[at_]) || data_[at_] == QLatin1Char('.')))
            fail(QStringLiteral("malformed number near '%1' at position %2")
                     .arg(sql_.mid(start, at_ - start + 1))
                     .arg(start),
                 start);
        return make(TokenKind::Number, start, sql_.mid(start, at_ - start));
    }

    Token string(int start, QChar quote)
    {
        QString value;
        ++at_;
        while (true) {
            if (at_ >= size_)
                fail(QStringLiteral("unterminated text literal at position %1").arg(start), start);
            const QChar c = data_[at_];
            // Only the opening quote closes the text, and doubling it escapes it: It''s in single
            // quotes gives It's, while the same word in double quotes needs no escape.
            if (c == quote) {
                if (peek(1) == quote) {
                    value.append(quote);
                    at_ += 2;
                    continue;
                }
                ++at_;
                break;
            }
            if (c.unicode() == 0)
                fail(QStringLiteral("NUL character in a text literal at position %1").arg(at_), at_);
            value.append(c);
            ++at_;
        }
        return make(TokenKind::String, start, value);
    }

    Token bracketed(int start, QChar close)
    {
        ++at_;
        const int nameStart = at_;
        // There is no escape for the closing character, and a name cannot span lines or contain
        // NUL.
        while (at_ < size_ && data_[at_] != close) {
            if (data_[at_].unicode() == 0 || data_[at_] == QLatin1Char('\n') || data_[at_] == QLatin1Char('\r'))
                fail(QStringLiteral("invalid character in a name at position %1").arg(at_), at_);
            ++at_;
        }
        if (at_ >= size_)
            fail(QStringLiteral("unterminated name at position %1").arg(start), start);
        const QString name = sql_.mid(nameStart, at_ - nameStart);
        ++at_;
        // The name is kept as written, untrimmed; only an all-blank name is refused.
        if (name.trimmed().isEmpty())
            fail(QStringLiteral("empty name at position %1").arg(start), start);
        return make(TokenKind::QuotedName, start, name);
    }

    Token date(int start)
    {
        ++at_;
        const int insideStart = at_;
        // The scan stops after 40 characters, so a longer or unclosed literal fails as
        // unterminated.
        while (at_ < size_ && data_[at_] != QLatin1Char('#') && at_ - insideStart < 40)
            ++at_;
        if (at_ >= size_ || data_[at_] != QLatin1Char('#'))
            fail(QStringLiteral("unterminated date literal at position %1").arg(start), start);
        const QString inside = sql_.mid(insideStart, at_ - insideStart);
        ++at_;
        // #2005-03-07# becomes 2005-03-07 00:00:00 and #13:45# becomes 1899-12-30 13:45:00.
        const QString normal = normaliseDateLiteral(inside);
        if (normal.isEmpty())
            fail(QStringLiteral("invalid date literal '#%1#' at position %2").arg(inside).arg(start), start);
        return make(TokenKind::Date, start, normal);
    }

    // ":name" gives a token whose text is the name without the colon; "::" and a ':' not followed
    // by a name start are refused.
    Token namedParameter(int start)
    {
        if (peek(1) == QLatin1Char(':'))
            fail(QStringLiteral("unexpected '::' at position %1").arg(start), start);
        if (!isNameStart(peek(1)))
            fail(QStringLiteral("unexpected ':' at position %1").arg(start), start);
        ++at_;
        const int nameStart = at_;
        while (at_ < size_ && isNamePart(data_[at_]))
            ++at_;
        return make(TokenKind::NamedParameter, start, sql_.mid(nameStart, at_ - nameStart));
    }

    // sql_, data_ and size_ describe the same string; at_ is the index of the next unread UTF-16
    // unit.
    const QString &sql_;
    const QChar *data_;
    int size_;
    int at_ = 0;
};

// Reads an unsigned decimal number of 1..maxDigits digits at `at`; -1 when there is none.
int readNumber(const QString &s, int &at, int maxDigits, int *digits = nullptr)
{
    // Reads one digit more than allowed, so an overlong run fails instead of being split: with
    // maxDigits 4, "12345" gives -1. The count goes to digits even on failure.
    int value = 0;
    int count = 0;
    while (at < s.size() && isDigit(s.at(at)) && count < maxDigits + 1) {
        value = value * 10 + (s.at(at).unicode() - '0');
        ++at;
        ++count;
    }
    if (digits)
        *digits = count;
    if (count == 0 || count > maxDigits)
        return -1;
    return value;
}

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // No month check here: the caller tests the month range before reaching this call.
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

}  // namespace

// Accepts an optional date followed by an optional time, and needs at least one of them; the
// missing parts default to 1899-12-30 and 00:00:00.
QString normaliseDateLiteral(const QString &insideRaw)
{
    const QString s = insideRaw.trimmed();
    int at = 0;
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
    bool haveDate = false;

    auto skipSpaces = [&] {
        while (at < s.size() && s.at(at) == QLatin1Char(' '))
            ++at;
    };

    // A date part is three numbers joined by '-' or '/': year first when it has four digits
    // (the form this system writes), else month/day/year as Jet reads US dates.
    const int save = at;
    int d1 = 0, d3 = 0;
    // d1 and d3 record digit counts, which choose between year-first and US month/day/year order.
    const int a = readNumber(s, at, 4, &d1);
    if (a >= 0 && at < s.size() && (s.at(at) == QLatin1Char('-') || s.at(at) == QLatin1Char('/'))) {
        const QChar sep = s.at(at);
        ++at;
        const int b = readNumber(s, at, 2);
        if (b < 0 || at >= s.size() || s.at(at) != sep)
            return {};
        ++at;
        const int c = readNumber(s, at, 4, &d3);
        if (c < 0)
            return {};
        if (d1 == 4) {
            year = a, month = b, day = c;
            // Year-first takes a day of at most two digits: "2005-3-7" passes, while
            // "2005-03-0007" fails.
            if (d3 > 2)
                return {};
        } else if (d3 == 4 && d1 <= 2) {
            // Month/day/year needs a four-digit year and a first number of one or two digits, so
            // "3/7/2005" is 7 March while "3/7/05" fails.
            month = a, day = b, year = c;
        } else {
            return {};
        }
        // Reading at most four digits caps the year at 9999, so only the lower bound needs a test.
        if (year < 100 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
            return {};
        haveDate = true;
    } else {
        // With no date separator, rewind so the number is read again as an hour.
        at = save;
    }

    // 'T' is accepted only right after a date.
    if (haveDate && at < s.size() && s.at(at) == QLatin1Char('T'))
        ++at;
    skipSpaces();
    if (at < s.size()) {
        hour = readNumber(s, at, 2);
        // An hour needs a colon and minutes, so "13" alone is not a time.
        if (hour < 0 || at >= s.size() || s.at(at) != QLatin1Char(':'))
            return {};
        ++at;
        minute = readNumber(s, at, 2);
        if (minute < 0)
            return {};
        if (at < s.size() && s.at(at) == QLatin1Char(':')) {
            ++at;
            second = readNumber(s, at, 2);
            if (second < 0)
                return {};
        }
        skipSpaces();
        // After the blanks, anything following the time must be exactly AM or PM, so fractional
        // seconds fail here.
        if (at < s.size()) {
            const QString rest = s.mid(at).toUpper();
            if (rest != QLatin1String("AM") && rest != QLatin1String("PM"))
                return {};
            if (hour < 1 || hour > 12)
                return {};
            // 12 AM becomes 00, 12 PM stays 12, and other PM hours add 12, so 1 PM is 13.
            if (rest == QLatin1String("AM") && hour == 12)
                hour = 0;
            else if (rest == QLatin1String("PM") && hour != 12)
                hour += 12;
            at = int(s.size());
        }
        if (hour > 23 || minute > 59 || second > 59)
            return {};
    } else if (!haveDate) {
        // Empty text, or text with neither a date nor a time, is no date.
        return {};
    }

    // Pads to the stored form: 2005, 3, 7, 13, 45, 0 gives 2005-03-07 13:45:00.
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'));
}

std::vector<Token> tokenize(const QString &sql) { return Lexer(sql).run(); }

// True for every word that word() found in the keyword table.
bool isReservedWord(Keyword keyword) { return keyword != Keyword::None; }

}  // namespace zq::sql::detail
