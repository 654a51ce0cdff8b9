#pragma once
// Tokens of the client's dialect. Internal to the translator.
#include <QString>
#include <vector>

namespace zq::sql::detail {

// Thrown inside the translator and turned into a TranslateError at its entry point.
struct TranslateFailure {
    QString message;
    int position = -1;
};

enum class TokenKind {
    End,
    Word,        // a bare name or keyword; keywords are told apart by `keyword`
    QuotedName,  // [name] or `name`: always a name, never a keyword
    Number,
    String,               // '...' or "..."; text holds the value without quotes
    Date,                 // #...#; text holds "YYYY-MM-DD HH:MM:SS"
    NamedParameter,       // :name; text holds the name
    PositionalParameter,  // ?
    Symbol,               // operators and punctuation; text holds the symbol
};

enum class Keyword {
    None,
    All,
    And,
    As,
    Asc,
    Between,
    By,
    Desc,
    Distinct,
    DistinctRow,
    Eqv,
    Escape,
    Exists,
    False,
    From,
    Full,
    Group,
    Having,
    Imp,
    In,
    Inner,
    Insert,
    Into,
    Is,
    Join,
    Left,
    Like,
    Mod,
    Not,
    Null,
    On,
    Or,
    Order,
    Outer,
    Percent,
    Right,
    Select,
    Set,
    Top,
    True,
    Union,
    Update,
    Values,
    Where,
    Xor,
    Delete,
    Cross,
};

struct Token {
    TokenKind kind = TokenKind::End;
    Keyword keyword = Keyword::None;
    QString text;
    int position = 0;  // character offset in the statement
    int length = 0;
};

// Splits a statement into tokens; comments and white space are dropped. The last token is
// always End. Throws TranslateFailure on text that is no token.
std::vector<Token> tokenize(const QString &sql);

// Keywords that can never stand as a bare name (alias, column, table).
bool isReservedWord(Keyword keyword);

// Parses the inside of a #...# literal; returns "YYYY-MM-DD HH:MM:SS" or an empty string.
QString normaliseDateLiteral(const QString &inside);

}  // namespace zq::sql::detail
