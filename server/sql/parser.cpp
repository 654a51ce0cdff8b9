/*
 * Turns a statement's tokens into a tree by recursive descent: SELECT with UNION, parenthesised
 * queries, joins and derived tables, plus INSERT, UPDATE and DELETE. A Parser moves one cursor
 * forward through the token list and builds Expr, Query and TableRef nodes owned through
 * unique_ptr. Each parameter it meets is appended to the caller's list. Two bounds turn input that
 * is too deep into a TranslateFailure instead of a stack overflow: a nesting count kept by guards
 * on the recursive entry points, and a height worked out for each node. Every error is thrown as
 * TranslateFailure with a character position, and parseStatement is the one way in.
 */
#include "server/sql/parser.h"

#include <QStringList>
#include <algorithm>

namespace zq::sql::detail {

Expr::Expr() = default;
Expr::~Expr() = default;
TableRef::TableRef() = default;
TableRef::~TableRef() = default;

namespace {

// Meant for one use: one instance parses one token list from its start, statement() is its only
// public call, and the cursor at_ is never moved back.
class Parser {
public:
    // Takes the tokens by value and keeps a reference to parameterNames, so that list must outlive
    // the parser; new parameters are added after whatever the list already holds.
    Parser(std::vector<Token> tokens, QStringList &parameterNames)
        : tokens_(std::move(tokens)), parameterNames_(parameterNames)
    {}

    // Dispatches on the first token's keyword. A leading parenthesis is also read as a query, so
    // "(select 1) union select 2" parses. After the statement, at most one semicolon may follow,
    // and then only End.
    std::unique_ptr<Statement> statement()
    {
        auto result = std::make_unique<Statement>();
        const Token &first = peek();
        switch (first.keyword) {
        case Keyword::Select:
            result->kind = StatementKind::Select;
            result->query = query();
            break;
        case Keyword::Insert:
            insert(*result);
            break;
        case Keyword::Update:
            update(*result);
            break;
        case Keyword::Delete:
            remove(*result);
            break;
        default:
            if (isSymbol(first, "(")) {
                result->kind = StatementKind::Select;
                result->query = query();
                break;
            }
            // A word that starts no known statement gets its own message: "drop table t" reports
            // DROP at position 0. Symbols and literals in that place fall through to the generic
            // syntax error.
            if (first.kind == TokenKind::Word)
                fail(QStringLiteral("unsupported statement: %1 at position %2")
                         .arg(first.text.toUpper())
                         .arg(first.position),
                     first.position);
            if (first.kind == TokenKind::End)
                fail(QStringLiteral("empty statement"), 0);
            syntaxError(first);
        }
        // Trailing text is reported in two ways: "select 1; select 2" gives the one-statement
        // message, while "select 1 select 2" has no semicolon and gives a syntax error near
        // select.
        const bool ended = acceptSymbol(";");
        if (peek().kind != TokenKind::End) {
            const Token &extra = peek();
            if (!ended)
                syntaxError(extra);
            fail(QStringLiteral("only one statement is allowed: unexpected '%1' at position %2")
                     .arg(tokenText(extra))
                     .arg(extra.position),
                 extra.position);
        }
        return result;
    }

private:
    // ---- token access ------------------------------------------------------------------

    const Token &peek(int ahead = 0) const
    {
        // Clamps to the last token, which the tokenizer always makes End, so looking past the end
        // keeps returning End instead of reading out of range; with three tokens and at_ at 1,
        // peek(5) gives index 2.
        const size_t i = std::min(at_ + size_t(ahead), tokens_.size() - 1);
        return tokens_[i];
    }
    // Returns the current token and steps on, but never past the last index, so repeated calls at
    // End keep returning End. The returned reference stays valid because tokens_ never changes
    // after construction.
    const Token &advance()
    {
        const Token &t = tokens_[at_];
        if (at_ + 1 < tokens_.size())
            ++at_;
        return t;
    }
    static bool isSymbol(const Token &t, const char *symbol)
    {
        return t.kind == TokenKind::Symbol && t.text == QLatin1String(symbol);
    }
    bool acceptSymbol(const char *symbol)
    {
        if (isSymbol(peek(), symbol)) {
            advance();
            return true;
        }
        return false;
    }
    void expectSymbol(const char *symbol)
    {
        if (!acceptSymbol(symbol))
            syntaxError(peek(), QStringLiteral("'%1' expected").arg(QLatin1String(symbol)));
    }
    // Matches only on the keyword field, so a quoted name such as [select], which the lexer never
    // gives a keyword, never matches.
    bool accept(Keyword keyword)
    {
        if (peek().keyword == keyword) {
            advance();
            return true;
        }
        return false;
    }
    void expect(Keyword keyword, const char *word)
    {
        if (!accept(keyword))
            syntaxError(peek(), QStringLiteral("%1 expected").arg(QLatin1String(word)));
    }
    // A name is a bare word that was not recognised as any keyword, or a quoted name; so TOP
    // cannot stand as a name here, while [top] can.
    static bool isName(const Token &t)
    {
        return (t.kind == TokenKind::Word && t.keyword == Keyword::None) || t.kind == TokenKind::QuotedName;
    }
    // The argument only labels the error, giving for example "column name expected".
    QString name(const char *what)
    {
        if (!isName(peek()))
            syntaxError(peek(), QStringLiteral("%1 expected").arg(QLatin1String(what)));
        return advance().text;
    }

    // Rebuilds the delimiters the token text lacks, such as brackets, date hashes and the colon of
    // a named parameter, and shortens strings and quoted names to 30 characters and other tokens
    // to 40, so messages stay short.
    static QString tokenText(const Token &t)
    {
        switch (t.kind) {
        case TokenKind::End:
            return QStringLiteral("end of statement");
        case TokenKind::String:
            return t.text.left(30);
        case TokenKind::QuotedName:
            return QStringLiteral("[%1]").arg(t.text.left(30));
        case TokenKind::Date:
            return QStringLiteral("#%1#").arg(t.text);
        case TokenKind::NamedParameter:
            return QStringLiteral(":") + t.text;
        default:
            return t.text.left(40);
        }
    }

    [[noreturn]] static void fail(const QString &message, int position) { throw TranslateFailure{message, position}; }
    // Builds "syntax error near 'x' at position n", or the end-of-statement form, and adds the
    // detail in parentheses when one is given, e.g. "syntax error near ')' at position 9 (table
    // name expected)".
    [[noreturn]] void syntaxError(const Token &t, const QString &detail = QString()) const
    {
        QString message = t.kind == TokenKind::End
            ? QStringLiteral("syntax error: unexpected end of statement at position %1").arg(t.position)
            : QStringLiteral("syntax error near '%1' at position %2").arg(tokenText(t)).arg(t.position);
        if (!detail.isEmpty())
            message += QStringLiteral(" (%1)").arg(detail);
        fail(message, t.position);
    }

    // Every recursive entry point holds one of these: deep nesting fails cleanly instead of
    // exhausting the stack.
    class Nesting {
    public:
        // Counts live guards in the parser's nesting_ and throws as soon as one more would pass
        // kMaxNesting; the destructor takes the count back down as recursion unwinds.
        explicit Nesting(Parser &p) : p_(p)
        {
            if (++p_.nesting_ > kMaxNesting)
                fail(QStringLiteral("statement nested too deeply at position %1").arg(p_.peek().position),
                     p_.peek().position);
        }
        ~Nesting() { --p_.nesting_; }
        // A copy would decrement a second time for a single increment, so copying is barred.
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;

    private:
        Parser &p_;
    };

    // Loops such as a + b + c + ... never nest the parser, yet each step builds a taller tree;
    // this bound on height catches those, alongside the nesting bound.
    void checkHeight(int height, int position) const
    {
        if (height > kMaxTreeHeight)
            fail(QStringLiteral("statement too complex at position %1").arg(position), position);
    }

    // ---- expressions -------------------------------------------------------------------

    ExprPtr node(ExprKind kind, int position)
    {
        // Leaves built here (literals, columns, parameters) are returned without finish(), so
        // their height stays at Expr's default.
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->position = position;
        return e;
    }

    // Sets the height of a node from its children and enforces the bound.
    ExprPtr finish(ExprPtr e)
    {
        // Height is one more than the tallest child, and a subquery counts as a child: a NOT over
        // a comparison of height 2 gets 3. The check throws before the node reaches its parent.
        int h = 0;
        for (const auto &a : e->args)
            h = std::max(h, a->height);
        if (e->subquery)
            h = std::max(h, e->subquery->height);
        e->height = h + 1;
        checkHeight(e->height, e->position);
        return e;
    }

    ExprPtr binary(Op op, ExprPtr left, ExprPtr right, int position)
    {
        auto e = node(ExprKind::Binary, position);
        e->op = op;
        e->args.push_back(std::move(left));
        e->args.push_back(std::move(right));
        return finish(std::move(e));
    }

    // Adds an operand to a chain of one associative operator, so long And/Or/& chains stay flat.
    ExprPtr chain(Op op, ExprPtr left, ExprPtr right, int position)
    {
        // Extending a chain of the same operator only appends, and its height grows only if the
        // new operand is taller than the rest: a chain of height 3 that gains an operand of height
        // 4 becomes 5. Parentheses make no node, so "(a AND b) AND c" also extends the inner
        // chain.
        if (left->kind == ExprKind::Chain && left->op == op) {
            left->height = std::max(left->height, right->height + 1);
            checkHeight(left->height, position);
            left->args.push_back(std::move(right));
            return left;
        }
        // Otherwise a new two-operand chain starts; "a OR b AND c" gives an Or chain whose second
        // operand is an And chain, because the operators differ.
        auto e = node(ExprKind::Chain, position);
        e->op = op;
        e->args.push_back(std::move(left));
        e->args.push_back(std::move(right));
        return finish(std::move(e));
    }

    // Entry for a full expression at the lowest precedence. It holds a guard, so every
    // parenthesis, function argument or IN value that comes back here counts toward the nesting
    // bound.
    ExprPtr expression()
    {
        Nesting guard(*this);
        return implication();
    }

    // Precedence, loosest first: IMP, EQV, XOR, OR, AND, NOT, comparisons with LIKE/IN/BETWEEN/IS,
    // &, + and -, MOD, \, * and /, unary sign, ^. Each level loops, so its operators group to the
    // left: a IMP b IMP c is (a IMP b) IMP c.
    ExprPtr implication()
    {
        ExprPtr left = equivalence();
        while (peek().keyword == Keyword::Imp) {
            const int pos = advance().position;
            left = binary(Op::Imp, std::move(left), equivalence(), pos);
        }
        return left;
    }
    ExprPtr equivalence()
    {
        ExprPtr left = exclusiveOr();
        while (peek().keyword == Keyword::Eqv) {
            const int pos = advance().position;
            left = binary(Op::Eqv, std::move(left), exclusiveOr(), pos);
        }
        return left;
    }
    ExprPtr exclusiveOr()
    {
        ExprPtr left = disjunction();
        while (peek().keyword == Keyword::Xor) {
            const int pos = advance().position;
            left = binary(Op::Xor, std::move(left), disjunction(), pos);
        }
        return left;
    }
    ExprPtr disjunction()
    {
        ExprPtr left = conjunction();
        while (peek().keyword == Keyword::Or) {
            const int pos = advance().position;
            // OR and AND go through chain() rather than binary(), so "a OR b OR c" is one node
            // with three operands.
            left = chain(Op::Or, std::move(left), conjunction(), pos);
        }
        return left;
    }
    ExprPtr conjunction()
    {
        ExprPtr left = negation();
        while (peek().keyword == Keyword::And) {
            const int pos = advance().position;
            left = chain(Op::And, std::move(left), negation(), pos);
        }
        return left;
    }
    ExprPtr negation()
    {
        // NOT recurses into itself without passing expression(), so it holds its own guard;
        // without it, "NOT NOT NOT ..." would recurse with no limit. NOT binds looser than
        // comparisons: NOT a = b is NOT (a = b).
        if (peek().keyword == Keyword::Not) {
            Nesting guard(*this);
            const int pos = advance().position;
            auto e = node(ExprKind::Unary, pos);
            e->op = Op::Not;
            e->args.push_back(negation());
            return finish(std::move(e));
        }
        return comparison();
    }

    // Maps the six comparison symbols to their Op. Any other token gives None, which ends the loop
    // in comparison() unless LIKE, IN, BETWEEN or IS follows.
    static Op comparisonOp(const Token &t)
    {
        if (t.kind != TokenKind::Symbol)
            return Op::None;
        if (t.text == QLatin1String("="))
            return Op::Equal;
        if (t.text == QLatin1String("<>"))
            return Op::NotEqual;
        if (t.text == QLatin1String("<"))
            return Op::Less;
        if (t.text == QLatin1String(">"))
            return Op::Greater;
        if (t.text == QLatin1String("<="))
            return Op::LessEqual;
        if (t.text == QLatin1String(">="))
            return Op::GreaterEqual;
        return Op::None;
    }

    ExprPtr comparison()
    {
        // Loops like the binary levels, so a = b = c is (a = b) = c. LIKE, IN, BETWEEN and IS NULL
        // tests may follow one another, each wrapping the left side built so far.
        ExprPtr left = concatenation();
        while (true) {
            // The references t and k stay valid after advance() because the token vector never
            // changes.
            const Token &t = peek();
            const Op op = comparisonOp(t);
            if (op != Op::None) {
                advance();
                left = binary(op, std::move(left), concatenation(), t.position);
                continue;
            }
            bool negated = false;
            // The new node takes the position of the token that opened the test, which is NOT when
            // negated, so errors about "x NOT LIKE y" point at NOT.
            int pos = t.position;
            // Here NOT is taken only as a prefix of LIKE, IN or BETWEEN; otherwise the loop stops
            // and leaves the NOT unread for the caller.
            if (t.keyword == Keyword::Not) {
                const Keyword next = peek(1).keyword;
                if (next != Keyword::Like && next != Keyword::In && next != Keyword::Between)
                    break;
                advance();
                negated = true;
            }
            const Token &k = peek();
            if (k.keyword == Keyword::Like) {
                advance();
                auto e = node(ExprKind::Like, pos);
                e->negated = negated;
                e->args.push_back(std::move(left));
                // Pattern and optional escape are read at concatenation level, so in "a LIKE b AND
                // c" the AND stays out of the pattern. args hold subject, pattern, then escape if
                // one was given.
                e->args.push_back(concatenation());
                if (accept(Keyword::Escape))
                    e->args.push_back(concatenation());
                left = finish(std::move(e));
            } else if (k.keyword == Keyword::In) {
                advance();
                auto e = node(ExprKind::In, pos);
                e->negated = negated;
                e->args.push_back(std::move(left));
                inList(*e);
                left = finish(std::move(e));
            } else if (k.keyword == Keyword::Between) {
                advance();
                auto e = node(ExprKind::Between, pos);
                e->negated = negated;
                e->args.push_back(std::move(left));
                // Bounds are read at concatenation level so the AND between them is not taken as a
                // conjunction: "x BETWEEN 1 AND 2 AND y" gives (x BETWEEN 1 AND 2) AND y.
                e->args.push_back(concatenation());
                expect(Keyword::And, "AND");
                e->args.push_back(concatenation());
                left = finish(std::move(e));
            } else if (k.keyword == Keyword::Is) {
                advance();
                auto e = node(ExprKind::IsNull, pos);
                // After IS, only NULL may follow, with an optional NOT before it: "x IS NOT NULL"
                // sets negated, while "x IS 1" fails with NULL expected.
                e->negated = accept(Keyword::Not);
                expect(Keyword::Null, "NULL");
                e->args.push_back(std::move(left));
                left = finish(std::move(e));
            } else {
                break;
            }
        }
        return left;
    }

    // A subquery goes into e.subquery and leaves args holding just the tested value; a value list
    // is appended after it, so args[0] is the tested value either way. An empty "()" fails, as
    // expression() cannot start at ')'.
    void inList(Expr &e)
    {
        Nesting guard(*this);
        expectSymbol("(");
        if (peek().keyword == Keyword::Select) {
            e.subquery = query();
        } else {
            do {
                e.args.push_back(expression());
            } while (acceptSymbol(","));
        }
        expectSymbol(")");
    }

    ExprPtr concatenation()
    {
        ExprPtr left = additive();
        // & chains like OR and AND, so "a & b & c" is one Concat node.
        while (isSymbol(peek(), "&")) {
            const int pos = advance().position;
            left = chain(Op::Concat, std::move(left), additive(), pos);
        }
        return left;
    }
    ExprPtr additive()
    {
        ExprPtr left = modulo();
        // + and - share one level that binds looser than MOD: "a + b MOD c" is a + (b MOD c).
        while (isSymbol(peek(), "+") || isSymbol(peek(), "-")) {
            const Token &t = advance();
            const Op op = t.text == QLatin1String("+") ? Op::Add : Op::Subtract;
            left = binary(op, std::move(left), modulo(), t.position);
        }
        return left;
    }
    ExprPtr modulo()
    {
        ExprPtr left = integerDivision();
        while (peek().keyword == Keyword::Mod) {
            const int pos = advance().position;
            left = binary(Op::Mod, std::move(left), integerDivision(), pos);
        }
        return left;
    }
    ExprPtr integerDivision()
    {
        ExprPtr left = multiplicative();
        while (isSymbol(peek(), "\\")) {
            const int pos = advance().position;
            left = binary(Op::IntDivide, std::move(left), multiplicative(), pos);
        }
        return left;
    }
    ExprPtr multiplicative()
    {
        ExprPtr left = unary();
        while (isSymbol(peek(), "*") || isSymbol(peek(), "/")) {
            const Token &t = advance();
            const Op op = t.text == QLatin1String("*") ? Op::Multiply : Op::Divide;
            left = binary(op, std::move(left), unary(), t.position);
        }
        return left;
    }
    ExprPtr unary()
    {
        // A leading sign recurses through unary() without expression(), hence its own guard. A
        // sign binds looser than ^: -2 ^ 2 is -(2 ^ 2).
        if (isSymbol(peek(), "-") || isSymbol(peek(), "+")) {
            Nesting guard(*this);
            const Token &t = advance();
            auto e = node(ExprKind::Unary, t.position);
            e->op = t.text == QLatin1String("-") ? Op::Negate : Op::Plus;
            e->args.push_back(unary());
            return finish(std::move(e));
        }
        return power();
    }
    ExprPtr power()
    {
        // The right operand comes from exponent(), not power(), so ^ groups to the left: 2 ^ 3 ^ 2
        // is (2 ^ 3) ^ 2.
        ExprPtr left = primary();
        while (isSymbol(peek(), "^")) {
            const int pos = advance().position;
            left = binary(Op::Power, std::move(left), exponent(), pos);
        }
        return left;
    }
    // The right side of ^ may carry its own sign: 2^-1.
    ExprPtr exponent()
    {
        // Stacked signs such as 2^--1 recurse here, so this path holds its own guard as well.
        if (isSymbol(peek(), "-") || isSymbol(peek(), "+")) {
            Nesting guard(*this);
            const Token &t = advance();
            auto e = node(ExprKind::Unary, t.position);
            e->op = t.text == QLatin1String("-") ? Op::Negate : Op::Plus;
            e->args.push_back(exponent());
            return finish(std::move(e));
        }
        return primary();
    }

    ExprPtr parameter(const Token &t)
    {
        auto e = node(ExprKind::Parameter, t.position);
        // Each occurrence gets the next index, continuing from the list's current size, and
        // appends its name, or an empty string for ?. Repeats are not merged: on an empty list, "a
        // = :x or b = ? or c = :x" records x, empty, x with indices 0, 1, 2.
        e->parameterIndex = int(parameterNames_.size());
        e->text = t.kind == TokenKind::NamedParameter ? t.text : QString();
        parameterNames_.append(e->text);
        return e;
    }

    ExprPtr primary()
    {
        // t is a reference taken before advance(), which stays valid because tokens_ is fixed.
        const Token &t = peek();
        switch (t.kind) {
        case TokenKind::Number: {
            advance();
            auto e = node(ExprKind::Number, t.position);
            e->text = t.text;
            return e;
        }
        case TokenKind::String: {
            advance();
            auto e = node(ExprKind::String, t.position);
            e->text = t.text;
            return e;
        }
        case TokenKind::Date: {
            advance();
            auto e = node(ExprKind::Date, t.position);
            e->text = t.text;
            return e;
        }
        case TokenKind::NamedParameter:
        case TokenKind::PositionalParameter:
            advance();
            return parameter(t);
        case TokenKind::Symbol:
            if (isSymbol(t, "(")) {
                // The parenthesis opens either a scalar subquery, wrapped in a Subquery node, or a
                // grouped expression, returned as it is; the tree keeps no node for the
                // parentheses themselves.
                Nesting guard(*this);
                advance();
                ExprPtr inner;
                if (peek().keyword == Keyword::Select) {
                    inner = node(ExprKind::Subquery, t.position);
                    inner->subquery = query();
                    inner = finish(std::move(inner));
                } else {
                    inner = expression();
                }
                expectSymbol(")");
                return inner;
            }
            // syntaxError never returns, so this case does not fall through into the one below.
            syntaxError(t);
        case TokenKind::QuotedName:
            return nameOrCall();
        case TokenKind::Word:
            switch (t.keyword) {
            case Keyword::None:
                return nameOrCall();
            case Keyword::True:
            case Keyword::False: {
                advance();
                auto e = node(ExprKind::Boolean, t.position);
                e->boolValue = t.keyword == Keyword::True;
                return e;
            }
            case Keyword::Null:
                advance();
                return node(ExprKind::Null, t.position);
            case Keyword::Exists: {
                // EXISTS must be followed by a parenthesised SELECT; "exists (1)" fails with
                // SELECT expected.
                Nesting guard(*this);
                advance();
                auto e = node(ExprKind::Exists, t.position);
                expectSymbol("(");
                if (peek().keyword != Keyword::Select)
                    syntaxError(peek(), QStringLiteral("SELECT expected"));
                e->subquery = query();
                expectSymbol(")");
                return finish(std::move(e));
            }
            case Keyword::Left:
            case Keyword::Right:
                // Left( and Right( are the string functions; the keywords only join tables.
                if (isSymbol(peek(1), "("))
                    return call(advance());
                syntaxError(t);
            default:
                syntaxError(t);
            }
        case TokenKind::End:
            syntaxError(t);
        }
        syntaxError(t);
    }

    // Only a bare word right before '(' is a function call; a quoted name is always a column. At
    // most one qualifier is read: "t.c" sets qualifier t, and the part after the dot must be a
    // name, so "t.select" fails.
    ExprPtr nameOrCall()
    {
        const Token &first = advance();
        if (first.kind == TokenKind::Word && isSymbol(peek(), "("))
            return call(first);
        auto e = node(ExprKind::Column, first.position);
        if (isSymbol(peek(), ".")) {
            advance();
            e->qualifier = first.text;
            e->text = name("column name");
        } else {
            e->text = first.text;
        }
        return e;
    }

    // "f()" leaves args empty. '*' becomes a Star argument only when it is the whole list, so
    // "count(*)" parses, while "f(*, 1)" goes on to expression() and fails there.
    ExprPtr call(const Token &nameToken)
    {
        Nesting guard(*this);
        auto e = node(ExprKind::Function, nameToken.position);
        e->text = nameToken.text;
        expectSymbol("(");
        if (!acceptSymbol(")")) {
            if (isSymbol(peek(), "*") && isSymbol(peek(1), ")")) {
                e->args.push_back(node(ExprKind::Star, advance().position));
            } else {
                do {
                    e->args.push_back(expression());
                } while (acceptSymbol(","));
            }
            expectSymbol(")");
        }
        return finish(std::move(e));
    }

    // ---- queries -----------------------------------------------------------------------

    std::unique_ptr<Query> query()
    {
        // Reads members joined by UNION, each a SELECT or a parenthesised query, then a single
        // ORDER BY for the whole query. A member's unionAll records whether ALL followed the UNION
        // before it, so the first member's is always false.
        Nesting guard(*this);
        auto q = std::make_unique<Query>();
        q->position = peek().position;
        bool unionAll = false;
        while (true) {
            QueryMember member;
            member.unionAll = unionAll;
            if (isSymbol(peek(), "(")) {
                // A parenthesised member holds a second guard, so "((select 1))" counts two more
                // levels beyond this call's own.
                Nesting inner(*this);
                advance();
                member.nested = query();
                expectSymbol(")");
                // The query is one taller than its tallest member or ORDER BY expression, checked
                // once after all of them are read.
                q->height = std::max(q->height, member.nested->height + 1);
            } else if (peek().keyword == Keyword::Select) {
                member.core = selectCore();
                q->height = std::max(q->height, member.core->height + 1);
            } else {
                syntaxError(peek(), QStringLiteral("SELECT expected"));
            }
            q->members.push_back(std::move(member));
            if (!accept(Keyword::Union))
                break;
            unionAll = accept(Keyword::All);
        }
        if (accept(Keyword::Order)) {
            expect(Keyword::By, "BY");
            do {
                OrderItem item;
                item.expr = expression();
                q->height = std::max(q->height, item.expr->height + 1);
                // ASC is optional and only consumed; descending stays false unless DESC is read.
                if (accept(Keyword::Desc))
                    item.descending = true;
                else
                    accept(Keyword::Asc);
                q->orderBy.push_back(std::move(item));
            } while (acceptSymbol(","));
        }
        checkHeight(q->height, q->position);
        return q;
    }

    std::unique_ptr<SelectCore> selectCore()
    {
        auto core = std::make_unique<SelectCore>();
        // Called with SELECT as the current token.
        core->position = advance().position;  // SELECT
        bool predicateSeen = false;
        // Predicates and TOP may come in either order, each at most once: "select distinct top 5"
        // and "select top 5 distinct" both parse, while "select distinct all" does not.
        while (true) {
            const Token &t = peek();
            if (t.keyword == Keyword::Distinct || t.keyword == Keyword::DistinctRow || t.keyword == Keyword::All) {
                if (predicateSeen)
                    syntaxError(t);
                predicateSeen = true;
                advance();
                // ALL clears both flags, which is the same as writing no predicate.
                core->distinct = t.keyword == Keyword::Distinct;
                core->distinctRow = t.keyword == Keyword::DistinctRow;
            } else if (t.keyword == Keyword::Top) {
                if (core->top)
                    syntaxError(t);
                advance();
                const Token &n = peek();
                bool ok = false;
                // TOP needs a Number token that reads as a whole long long; "top 1.5" or "top :n"
                // fail with "TOP needs a whole number".
                const long long count = n.kind == TokenKind::Number ? n.text.toLongLong(&ok) : 0;
                if (!ok || count < 0)
                    syntaxError(n, QStringLiteral("TOP needs a whole number"));
                advance();
                if (peek().keyword == Keyword::Percent)
                    fail(QStringLiteral("TOP ... PERCENT is not supported at position %1").arg(peek().position),
                         peek().position);
                core->top = count;
            } else {
                break;
            }
        }
        int height = 0;
        do {
            core->items.push_back(selectItem());
            // Star items carry no expression and add nothing to the height.
            if (const Expr *e = core->items.back().expr.get())
                height = std::max(height, e->height);
        } while (acceptSymbol(","));
        // Clauses are read only in the order FROM, WHERE, GROUP BY, HAVING, each optional and each
        // read at most once.
        if (accept(Keyword::From))
            height = std::max(height, fromList(core->from));
        if (accept(Keyword::Where)) {
            core->where = expression();
            height = std::max(height, core->where->height);
        }
        if (accept(Keyword::Group)) {
            expect(Keyword::By, "BY");
            do {
                core->groupBy.push_back(expression());
                height = std::max(height, core->groupBy.back()->height);
            } while (acceptSymbol(","));
        }
        if (accept(Keyword::Having)) {
            core->having = expression();
            height = std::max(height, core->having->height);
        }
        core->height = height + 1;
        checkHeight(core->height, core->position);
        return core;
    }

    SelectItem selectItem()
    {
        SelectItem item;
        item.position = peek().position;
        // '*' and 't.*' are caught before expression(), which would read t as a column and then
        // fail on the '*' after the dot. A star item takes no alias.
        if (acceptSymbol("*")) {
            item.star = true;
            return item;
        }
        if (isName(peek()) && isSymbol(peek(1), ".") && isSymbol(peek(2), "*")) {
            item.star = true;
            item.starQualifier = advance().text;
            advance();
            advance();
            return item;
        }
        item.expr = expression();
        item.alias = optionalAlias();
        return item;
    }

    QString optionalAlias()
    {
        // After AS the alias may be any word, keyword included, a quoted name, or a non-empty
        // string: "x as 'Total'" gives Total. Without AS, only a plain name is taken, so in
        // "select a from t" the FROM is not read as an alias.
        if (accept(Keyword::As)) {
            const Token &t = peek();
            if (t.kind == TokenKind::Word || t.kind == TokenKind::QuotedName || t.kind == TokenKind::String) {
                if (t.kind == TokenKind::String && t.text.isEmpty())
                    syntaxError(t, QStringLiteral("alias expected"));
                return advance().text;
            }
            syntaxError(t, QStringLiteral("alias expected"));
        }
        if (isName(peek()))
            return advance().text;
        return {};
    }

    // ---- FROM --------------------------------------------------------------------------

    int fromList(std::vector<std::unique_ptr<TableRef>> &list)
    {
        // Reads comma-separated sources, each with its joins, and returns the tallest height for
        // the caller's own node.
        int height = 0;
        do {
            list.push_back(joinedTables());
            height = std::max(height, list.back()->height);
        } while (acceptSymbol(","));
        return height;
    }

    bool atJoin() const
    {
        const Keyword k = peek().keyword;
        // A join starts at INNER, LEFT, RIGHT or a bare JOIN.
        return k == Keyword::Inner || k == Keyword::Left || k == Keyword::Right || k == Keyword::Join;
    }

    std::unique_ptr<TableRef> joinedTables() { return joinTail(tablePrimary()); }

    std::unique_ptr<TableRef> joinTail(std::unique_ptr<TableRef> left)
    {
        // Joins nest to the left: "A join B on x left join C on y" gives Join(Join(A, B), C). Each
        // join needs ON; a bare JOIN or INNER JOIN leaves joinType at its default.
        while (atJoin()) {
            const Token &t = advance();
            auto join = std::make_unique<TableRef>();
            join->kind = TableRef::Kind::Join;
            join->position = t.position;
            if (t.keyword == Keyword::Left || t.keyword == Keyword::Right) {
                join->joinType = t.keyword == Keyword::Left ? JoinType::Left : JoinType::Right;
                // OUTER is optional after LEFT or RIGHT.
                accept(Keyword::Outer);
                expect(Keyword::Join, "JOIN");
            } else if (t.keyword == Keyword::Inner) {
                expect(Keyword::Join, "JOIN");
            }
            join->left = std::move(left);
            join->right = tablePrimary();
            expect(Keyword::On, "ON");
            join->on = expression();
            join->height = std::max({join->left->height, join->right->height, join->on->height}) + 1;
            checkHeight(join->height, join->position);
            left = std::move(join);
        }
        return left;
    }

    std::unique_ptr<TableRef> tablePrimary()
    {
        const Token &t = peek();
        // A parenthesis passes control to parenthesised(); otherwise a plain table name with an
        // optional alias follows. "db.t" is rejected with its own message, and a name followed by
        // '(' fails with table name expected.
        if (isSymbol(t, "(")) {
            Nesting guard(*this);
            advance();
            return parenthesised(t.position);
        }
        if (!isName(t))
            syntaxError(t, QStringLiteral("table name expected"));
        advance();
        if (isSymbol(peek(), "."))
            fail(QStringLiteral("qualified table names are not supported at position %1").arg(t.position), t.position);
        if (isSymbol(peek(), "("))
            syntaxError(peek(), QStringLiteral("table name expected"));
        auto table = std::make_unique<TableRef>();
        table->kind = TableRef::Kind::Table;
        table->position = t.position;
        table->name = t.text;
        table->alias = optionalTableAlias();
        return table;
    }

    QString optionalTableAlias()
    {
        // Stricter than optionalAlias: after AS only a non-keyword word or a quoted name is
        // accepted, never a string.
        if (accept(Keyword::As))
            return name("alias");
        if (isName(peek()))
            return advance().text;
        return {};
    }

    // Wraps a parsed query as a FROM source one level taller than the query; the alias after it is
    // optional.
    std::unique_ptr<TableRef> derivedTable(std::unique_ptr<Query> q, int position)
    {
        auto table = std::make_unique<TableRef>();
        table->kind = TableRef::Kind::Derived;
        table->position = position;
        table->height = q->height + 1;
        table->derived = std::move(q);
        table->alias = optionalTableAlias();
        checkHeight(table->height, position);
        return table;
    }

    // After an opening parenthesis in FROM: a derived table "(select ...) as X", a query in
    // more parentheses, or a parenthesised join chain "((A join B on ..) join C on ..)".
    // Returns the table; the closing parenthesis has been read.
    std::unique_ptr<TableRef> parenthesised(int openPosition)
    {
        // "(select ...)" directly: a derived table, with its alias read after the ')'.
        if (peek().keyword == Keyword::Select) {
            auto q = query();
            expectSymbol(")");
            return derivedTable(std::move(q), openPosition);
        }
        std::unique_ptr<TableRef> left;
        // A second '(' is ambiguous, so startsQuery() looks past every further '(' for SELECT to
        // choose between a query and a parenthesised join.
        if (isSymbol(peek(), "(")) {
            const int innerPosition = advance().position;
            Nesting guard(*this);
            if (startsQuery()) {
                // "((select ...) union (select ...)) as X" or "((select ...) as X join ...)"
                auto q = query();
                expectSymbol(")");
                // For "((select 1) union (select 2)) as X": after the first ')' comes UNION, so
                // the inner query becomes the first member of an outer one, continueQuery reads
                // "union (select 2)", the next ')' closes the outer parenthesis and X becomes its
                // alias. "((select 1)) as X" takes this path through the ')' test.
                if (peek().keyword == Keyword::Union || peek().keyword == Keyword::Order || isSymbol(peek(), ")")) {
                    auto outer = std::make_unique<Query>();
                    outer->position = innerPosition;
                    QueryMember first;
                    first.nested = std::move(q);
                    outer->members.push_back(std::move(first));
                    continueQuery(*outer);
                    expectSymbol(")");
                    return derivedTable(std::move(outer), openPosition);
                }
                // Otherwise, as in "((select 1) as Q join B on ...)", the inner query is a derived
                // table and joins follow it.
                left = derivedTable(std::move(q), innerPosition);
            } else {
                // Deeper parentheses around a join: recurse with the '(' already read.
                left = parenthesised(innerPosition);
            }
        } else {
            left = tablePrimary();
        }
        // Joins may follow whatever the parentheses began with, and then the ')' matching the
        // opening one is required.
        auto joined = joinTail(std::move(left));
        expectSymbol(")");
        return joined;
    }

    bool startsQuery() const
    {
        // Looks ahead without moving the cursor; it reads tokens_ directly because peek() takes
        // only a fixed offset.
        size_t i = at_;
        while (i < tokens_.size() && isSymbol(tokens_[i], "("))
            ++i;
        return i < tokens_.size() && tokens_[i].keyword == Keyword::Select;
    }

    // Reads further UNION members and the ORDER BY of a query whose first member is parsed.
    void continueQuery(Query &q)
    {
        // Repeats the UNION loop and ORDER BY of query() for a query whose first member was parsed
        // before it was known to be a union.
        while (accept(Keyword::Union)) {
            QueryMember member;
            member.unionAll = accept(Keyword::All);
            if (acceptSymbol("(")) {
                Nesting guard(*this);
                member.nested = query();
                expectSymbol(")");
            } else if (peek().keyword == Keyword::Select) {
                member.core = selectCore();
            } else {
                syntaxError(peek(), QStringLiteral("SELECT expected"));
            }
            q.members.push_back(std::move(member));
        }
        if (accept(Keyword::Order)) {
            expect(Keyword::By, "BY");
            do {
                OrderItem item;
                item.expr = expression();
                if (accept(Keyword::Desc))
                    item.descending = true;
                else
                    accept(Keyword::Asc);
                q.orderBy.push_back(std::move(item));
            } while (acceptSymbol(","));
        }
        // Heights are worked out only after every member is in, including the first member pushed
        // by the caller.
        for (const auto &m : q.members)
            q.height = std::max(q.height, (m.core ? m.core->height : m.nested->height) + 1);
        for (const auto &o : q.orderBy)
            q.height = std::max(q.height, o.expr->height + 1);
        checkHeight(q.height, q.position);
    }

    // ---- INSERT, UPDATE, DELETE --------------------------------------------------------

    void insert(Statement &s)
    {
        // Called with INSERT as the current token.
        s.kind = StatementKind::Insert;
        advance();
        expect(Keyword::Into, "INTO");
        s.tablePosition = peek().position;
        s.table = name("table name");
        if (isSymbol(peek(), "."))
            fail(QStringLiteral("qualified table names are not supported at position %1").arg(s.tablePosition),
                 s.tablePosition);
        // A '(' not followed by SELECT starts a column list; "insert into t (select ...)" goes on
        // to the query branch instead.
        if (isSymbol(peek(), "(") && peek(1).keyword != Keyword::Select) {
            advance();
            do {
                QString column = name("column name");
                // A qualified column "t.c" keeps only c.
                if (acceptSymbol("."))
                    column = name("column name");
                s.insertColumns.push_back(column);
            } while (acceptSymbol(","));
            expectSymbol(")");
        }
        // VALUES holds a single row. When columns were listed, the counts must match: "(a, b)
        // values (1)" fails with "INSERT names 2 columns but gives 1 values".
        if (accept(Keyword::Values)) {
            expectSymbol("(");
            do {
                s.values.push_back(expression());
            } while (acceptSymbol(","));
            expectSymbol(")");
            if (!s.insertColumns.empty() && s.insertColumns.size() != s.values.size())
                fail(QStringLiteral("INSERT names %1 columns but gives %2 values")
                         .arg(s.insertColumns.size())
                         .arg(s.values.size()),
                     s.tablePosition);
        } else if (peek().keyword == Keyword::Select || isSymbol(peek(), "(")) {
            s.query = query();
        } else {
            syntaxError(peek(), QStringLiteral("VALUES or SELECT expected"));
        }
    }

    void update(Statement &s)
    {
        s.kind = StatementKind::Update;
        advance();
        // The target is a full FROM list, so commas and joins may come before SET; each assignment
        // may be qualified as t.c, which fills qualifier.
        fromList(s.from);
        expect(Keyword::Set, "SET");
        do {
            Assignment a;
            a.position = peek().position;
            a.column = name("column name");
            if (acceptSymbol(".")) {
                a.qualifier = a.column;
                a.column = name("column name");
            }
            expectSymbol("=");
            a.value = expression();
            s.assignments.push_back(std::move(a));
        } while (acceptSymbol(","));
        if (accept(Keyword::Where))
            s.where = expression();
    }

    void remove(Statement &s)
    {
        s.kind = StatementKind::Delete;
        // Four forms may come before FROM: nothing, "*", "t.*" and a bare "t". The last two record
        // the name and its position in deleteQualifier, and the bare name is taken only when FROM
        // comes right after it.
        advance();
        if (acceptSymbol("*")) {
            // DELETE * FROM t
        } else if (isName(peek()) && isSymbol(peek(1), ".") && isSymbol(peek(2), "*")) {
            s.deleteQualifierPosition = peek().position;
            s.deleteQualifier = advance().text;
            advance();
            advance();
        } else if (isName(peek()) && peek(1).keyword == Keyword::From) {
            // Jet accepts "DELETE t FROM t ..." naming the table to delete from.
            s.deleteQualifierPosition = peek().position;
            s.deleteQualifier = advance().text;
        }
        expect(Keyword::From, "FROM");
        fromList(s.from);
        if (accept(Keyword::Where))
            s.where = expression();
    }

    // Never changed after construction, which keeps every Token reference from peek() and
    // advance() valid.
    std::vector<Token> tokens_;
    // Index of the current token; it never passes the last (End) token.
    size_t at_ = 0;
    // Number of Nesting guards alive at the moment.
    int nesting_ = 0;
    // The caller's list, appended to in the order parameters appear in the text.
    QStringList &parameterNames_;
};

}  // namespace

// Errors from either the tokenizer or the parser leave as TranslateFailure; parameterNames may by
// then hold entries appended before the throw.
std::unique_ptr<Statement> parseStatement(const QString &sql, QStringList &parameterNames)
{
    Parser parser(tokenize(sql), parameterNames);
    return parser.statement();
}

}  // namespace zq::sql::detail
