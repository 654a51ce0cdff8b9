// Statements tied to their cases: every statement the client sends is a named constant with a
// case in statements.txt (where it runs on the fixture), and every case is a statement somebody
// sends: a client constant, a provider's own statement, or a case marked "unsent" with the reason
// (a feature not built yet, a write that goes as a change set instead).
#include "client/data/statements.h"
#include "client/framework/statements.h"
#include "client/frontdesk/operations/statements.h"
#include "client/masterdata/operations/statements.h"
#include "client/masterdata/statements.h"
#include "client/queries/statements.h"
#include "client/session/admin/statements.h"
#include "client/session/core/statements.h"
#include "client/session/statements.h"
#include "server/providers/catalog.h"
#include "tests/statements/statement_catalog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <span>

namespace {

using zq::catalog::Entry;
using zq::client::Statement;

struct Feature {
    // Joined to ZQ_SOURCE_DIR with a "/" to read the header's own text, so a header that is moved
    // or renamed fails the first test with its path.
    const char *header;  // below the source tree
    std::span<const Statement *const> statements;
};

// Each client header with the kStatements list it exports. allConstants concatenates these in this
// order. A header left out of this table is seen by none of the tests below.
const Feature kFeatures[] = {
    {"client/data/statements.h", zq::client::services::kStatements},
    {"client/framework/statements.h", zq::client::windows::kStatements},
    {"client/frontdesk/operations/statements.h", zq::client::frontdesk::kStatements},
    {"client/masterdata/statements.h", zq::client::members::kStatements},
    {"client/masterdata/operations/statements.h", zq::client::masterdata::kStatements},
    {"client/session/admin/statements.h", zq::client::admin::kStatements},
    {"client/queries/statements.h", zq::client::queries::kStatements},
    {"client/session/core/statements.h", zq::client::rights::kStatements},
    {"client/session/statements.h", zq::client::login::kStatements},
};

// An unreadable or missing file comes back as an empty string, the same as an empty file; the
// header test treats either as a failure.
QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

const zq::catalog::Catalog &catalog()
{
    // A function-local static: the file is parsed once, on first use, and shared by every test
    // here. Parse problems land in errors rather than stopping the load, so each test checks them
    // itself.
    static const zq::catalog::Catalog loaded = zq::catalog::loadCatalog(QStringLiteral(ZQ_STATEMENTS_FILE));
    return loaded;
}

// Builds a new vector on each call. ownerOf calls it once per entry, so checking every constant
// against every case costs constants × entries × constants.
QVector<const Statement *> allConstants()
{
    QVector<const Statement *> all;
    for (const Feature &feature : kFeatures)
        all += QVector<const Statement *>(feature.statements.begin(), feature.statements.end());
    return all;
}

// White space does not matter between the words of a statement.
QString squeezed(QString text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Removes white space instead of collapsing it, so "order  by" and "orderby" compare equal.
    // That is the price of letting line breaks and indentation differ between the client's text
    // and the case.
    return text.remove(blanks);
}

// The case's statement is the constant's, its "%n" filled with some text.
bool sendsAs(const Statement &constant, const QString &sql)
{
    // Escaping makes "*" or "(" in the statement match only themselves. QRegularExpression::escape
    // puts a backslash before "%" but not before the digit. That is why the pattern below looks
    // for "\%" followed by a digit and replaces it with "(.*)". Because white space is gone, a
    // part filled with nothing also matches: "select * from VIP %1 order by VIPCardID" becomes
    // "select*fromVIP(.*)orderbyVIPCardID".
    QString pattern = QRegularExpression::escape(squeezed(constant.sql()));
    static const QRegularExpression part(QStringLiteral(R"(\\%\d)"));
    pattern.replace(part, QStringLiteral("(.*)"));
    // Anchored at both ends, so text before or after the constant's fails, as in the "and 1=1"
    // case further down.
    return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$")).match(squeezed(sql)).hasMatch();
}

// The constant a case belongs to: the one of the same id, or of the longest id it extends
// ("board.quick_lookup.lower_case" belongs to "board.quick_lookup").
const Statement *ownerOf(const Entry &entry)
{
    // Stays null when no constant's id is the entry's id or a dotted prefix of it.
    const Statement *owner = nullptr;
    for (const Statement *constant : allConstants()) {
        const QString id = QString::fromLatin1(constant->id);
        // The "." after the id keeps "board.quick" from owning "board.quick_lookup" or
        // "board.quickly". Only whole dotted segments extend an id.
        if (entry.id != id && !entry.id.startsWith(id + QLatin1Char('.')))
            continue;
        // The strict ">" keeps the first constant of equal length. Two different ids of equal
        // length cannot both match one entry, so a tie only arises for duplicate ids, which
        // EveryConstantHasItsCase reports.
        if (!owner || qstrlen(constant->id) > qstrlen(owner->id))
            owner = constant;
    }
    return owner;
}

// The provider a "provider." case names at the end of its comment: "(pCY_KD)", "(dspAccounts)".
const zq::providers::ProviderDef *providerOf(const Entry &entry)
{
    // Takes the word inside the last parentheses of the comment; white space may follow them, but
    // nothing else may.
    static const QRegularExpression named(QStringLiteral(R"(\((\w+)\)\s*$)"));
    const auto match = named.match(entry.comment);
    if (!match.hasMatch())
        return nullptr;
    // Looks in Datas first, then DatasBb. A name found in both resolves to the Datas provider.
    for (const auto module : {zq::providers::Module::Datas, zq::providers::Module::DatasBb}) {
        if (const auto *provider = zq::providers::findProvider(module, match.captured(1)))
            return provider;
    }
    return nullptr;
}

bool isProviderCase(const Entry &entry) { return entry.id.startsWith(QStringLiteral("provider.")); }

TEST(StatementConstants, EveryHeaderListsEachOfItsConstantsOnce)
{
    // Counts declarations by their written form only: "inline constexpr Statement", the k-name,
    // then "{". A constant declared in any other form is not counted.
    static const QRegularExpression declared(QStringLiteral(R"(inline constexpr Statement (k\w+)\s*\{)"));
    for (const Feature &feature : kFeatures) {
        const QString text = readText(QStringLiteral(ZQ_SOURCE_DIR "/") + QString::fromLatin1(feature.header));
        ASSERT_FALSE(text.isEmpty()) << feature.header;
        int count = 0;
        for (auto it = declared.globalMatch(text); it.hasNext(); it.next())
            ++count;
        // Counts alone could match with one constant listed twice and another left out, which is
        // why the distinct pointers are counted next.
        EXPECT_EQ(qsizetype(feature.statements.size()), count)
            << feature.header << " lists not every constant it declares";
        QSet<const Statement *> listed(feature.statements.begin(), feature.statements.end());
        EXPECT_EQ(qsizetype(listed.size()), qsizetype(feature.statements.size()))
            << feature.header << " lists one twice";
    }
}

TEST(StatementConstants, EveryConstantHasItsCase)
{
    // Stops at once on parse errors, so a broken file fails with its own messages instead of every
    // constant reporting that it has no case.
    ASSERT_TRUE(catalog().errors.isEmpty()) << catalog().errors.join(QLatin1Char('\n')).toStdString();
    QSet<QString> ids;
    for (const Statement *constant : allConstants()) {
        const QString id = QString::fromLatin1(constant->id);
        EXPECT_FALSE(ids.contains(id)) << "two constants are named " << constant->id;
        ids.insert(id);
        int cases = 0;
        for (const Entry &entry : catalog().entries) {
            // A case counts only for the constant with the longest matching id. A constant whose
            // cases all fall under a longer id therefore has none.
            if (ownerOf(entry) == constant)
                ++cases;
        }
        EXPECT_GT(cases, 0) << constant->id << " has no case in statements.txt";
    }
}

TEST(StatementConstants, EveryCaseIsSentAsItsConstantOrSaysWhyNot)
{
    ASSERT_TRUE(catalog().errors.isEmpty()) << catalog().errors.join(QLatin1Char('\n')).toStdString();
    for (const Entry &entry : catalog().entries) {
        // Puts the case's id and line on every failure reported in this iteration.
        SCOPED_TRACE(entry.id.toStdString() + " (line " + std::to_string(entry.line) + ")");
        const Statement *owner = ownerOf(entry);
        // Provider cases are compared with the provider's statement instead of a client constant.
        // They may not be marked unsent, and their id may fall under no constant.
        if (isProviderCase(entry)) {
            const auto *provider = providerOf(entry);
            // An ASSERT returns from the whole test, so cases after this one go unchecked until it
            // is fixed.
            ASSERT_TRUE(provider) << "a provider's case names its provider at the end of its comment";
            EXPECT_EQ(squeezed(provider->statement), squeezed(entry.sql)) << "the provider's own statement";
            EXPECT_TRUE(entry.unsent.isEmpty());
            EXPECT_FALSE(owner);
            continue;
        }
        // A case marked unsent must have no owner; a constant under whose id it falls would
        // contradict the mark.
        if (!entry.unsent.isEmpty()) {
            EXPECT_FALSE(owner) << "marked unsent, but " << (owner ? owner->id : "") << " sends it";
            continue;
        }
        // Like the provider ASSERT, this ends the loop for the remaining cases.
        ASSERT_TRUE(owner) << "no constant sends it (and it does not say why)";
        EXPECT_TRUE(sendsAs(*owner, entry.sql)) << owner->id << " sends\n  " << owner->sql().toStdString()
                                                << "\nthe case runs\n  " << entry.sql.toStdString();
    }
}

// The comparison itself: white space aside, a constant's text with its parts filled in.
TEST(StatementConstants, ACaseMatchesItsConstantWithThePartsFilledIn)
{
    // "%1" is filled with nothing on the next line (hence the two spaces) and with a where clause
    // on the one after. Without "order by" the text no longer ends as the constant does.
    constexpr Statement composed{"x", u"select * from VIP %1 order by VIPCardID"};
    EXPECT_TRUE(sendsAs(composed, QStringLiteral("select * from VIP  order by VIPCardID")));
    EXPECT_TRUE(sendsAs(composed, QStringLiteral("select * from VIP where not IsClose\norder by VIPCardID")));
    EXPECT_FALSE(sendsAs(composed, QStringLiteral("select * from VIP where not IsClose")));
    constexpr Statement plain{"y", u"select MaxNo from MaxBillNo where TableName=:TableName"};
    EXPECT_TRUE(sendsAs(plain, QStringLiteral("select MaxNo  from MaxBillNo\nwhere TableName=:TableName")));
    // A different parameter name is different text; only "%n" parts are wildcards.
    EXPECT_FALSE(sendsAs(plain, QStringLiteral("select MaxNo from MaxBillNo where TableName=:Name")));
    EXPECT_FALSE(sendsAs(plain, QStringLiteral("select MaxNo from MaxBillNo where TableName=:TableName and 1=1")));
}

}  // namespace
