/*
 * Turns stored texts and numbers into the values the rights object uses: group lists are checked
 * into IDs, the discount is rounded, page margins are parsed, operation tokens become flags, and
 * departments are walked up to a root. Each function reads only its arguments and returns a fresh
 * value, so they share no state and may be called in any order. splitText is the helper the others
 * lean on: it cuts the margin text and the operation tokens.
 */
#include "client/session/core/rights_rules.h"

#include "client/session/core/session_records.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zq::client {

QStringList splitText(const QString &text, const QString &separator)
{
    // Empty input gives an empty list, not one empty piece; an empty separator would also match at
    // every position without ever advancing `from`.
    QStringList pieces;
    if (text.isEmpty() || separator.isEmpty())
        return pieces;
    qsizetype from = 0;
    // Example ",a,,b": the match at 0 gives "", then "a", then "" between the doubled commas, then
    // "b" once no separator is left.
    while (from < text.size()) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0) {
            pieces.append(text.mid(from));
            break;
        }
        pieces.append(text.mid(from, at - from));
        from = at + separator.size();
    }
    return pieces;
}

QList<qint32> parseGroupIds(const QString &groupList)
{
    QString inner = groupList.trimmed();
    const bool opens = inner.startsWith(u'(');
    const bool closes = inner.endsWith(u')');
    // One parenthesis without its partner, as in "(1,3", rejects the whole text rather than
    // leaving a stray bracket in a number.
    if (opens != closes)
        return {};
    if (opens)
        inner = inner.mid(1, inner.size() - 2).trimmed();
    if (inner.isEmpty())
        return {};

    QList<qint32> ids;
    // Example " ( 1, 3 ) ": trimmed and unwrapped to "1, 3", split into "1" and " 3", trimmed to 1
    // and 3; "(1,,3)" has an empty piece and gives no groups.
    for (const QString &piece : inner.split(u',')) {
        const QString digits = piece.trimmed();
        // toInt() alone would also take "+5" and " 5"; a stored list holds plain decimal numbers.
        const bool plain = !digits.isEmpty()
            && std::all_of(digits.begin() + (digits.startsWith(u'-') ? 1 : 0), digits.end(),
                           [](QChar c) { return c >= u'0' && c <= u'9'; });
        bool ok = false;
        // A lone "-" passes the digit test over an empty range, and so does a number beyond
        // qint32; toInt() fails on both, ok stays false, and the whole list is refused.
        const qint32 id = plain ? digits.toInt(&ok) : 0;
        if (!ok)
            return {};
        ids.append(id);
    }
    return ids;
}

QString joinIds(const QList<qint32> &ids)
{
    // An empty list gives an empty text.
    QStringList texts;
    texts.reserve(ids.size());
    for (qint32 id : ids)
        texts.append(QString::number(id));
    return texts.join(u',');
}

QString sqlTextLiteral(const QString &text)
{
    QString doubled = text;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

double uniformDiscountFrom(const QVariant &storedValue)
{
    bool ok = false;
    // A null value leaves ok false, so it ends as 0 here, like any text that is not a number.
    double stored = storedValue.isNull() ? 0 : storedValue.toDouble(&ok);
    if (!ok)
        stored = 0;
    // Through the text, as the settings window shows it: what the user reads is what applies.
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", stored);
    const double rounded = QString::fromLatin1(text).toDouble(&ok);
    // Example: 0.87 prints as "0.9" and applies as 0.9; 0.04 prints as "0.0", reads back as 0 and
    // so becomes 1.
    if (!ok || rounded == 0)
        return 1;
    return rounded;
}

TExcelPageSetup pageSetupFrom(const QString &storedText)
{
    TExcelPageSetup setup;
    const QStringList parts = splitText(storedText, QStringLiteral(","));
    // Example: "2,2,1,1,0.5" has five parts, so top stays 1.5 and every other margin keeps its
    // default too.
    if (parts.size() < 6)
        return setup;
    double margins[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        margins[i] = parts[i].trimmed().toDouble(&ok);  // C locale: "." whatever the machine
        // One bad part returns all six defaults, since nothing is written into setup until every
        // part has been read.
        if (!ok || !std::isfinite(margins[i]))
            return setup;
    }
    setup.Top = margins[0];
    setup.Bottom = margins[1];
    setup.Left = margins[2];
    setup.Right = margins[3];
    setup.Header = margins[4];
    setup.Footer = margins[5];
    return setup;
}

OperationRights operationRightsFrom(const QString &funcItems)
{
    OperationRights rights;
    rights.CanInsert = funcItems.contains(QStringLiteral("Insert"));
    rights.CanDelete = funcItems.contains(QStringLiteral("Delete"));
    rights.CanAudit = funcItems.contains(QStringLiteral("Auditing"));
    rights.CanUnAudit = funcItems.contains(QStringLiteral("UnAudit"));
    rights.CanPrint = funcItems.contains(QStringLiteral("Print"));
    if (rights.CanAudit) {
        // Example: "Insert,Auditing1,Auditing2" gives CanInsert, CanAudit and AuditLevels "12";
        // "UnAudit" does not contain "Auditing", so it adds no level.
        for (const QString &token : splitText(funcItems, QStringLiteral(","))) {
            if (token.contains(QStringLiteral("Auditing")))
                rights.AuditLevels.append(token.back());
        }
    }
    return rights;
}

OperationRights allOperationRights()
{
    OperationRights rights;
    rights.CanInsert = rights.CanDelete = rights.CanAudit = rights.CanUnAudit = rights.CanPrint = true;
    return rights;
}

// Example: the levels "12" grant level 2, because "2" occurs in them, and not level 3.
bool auditLevelGranted(const QString &auditLevels, int level) { return auditLevels.contains(QString::number(level)); }

std::optional<bool> menuCommandRight(const QString &userCode, const QStringList &grantedObjects,
                                     const QString &commandName)
{
    // The administrator test comes first, so even a "mnu" command is left alone for the
    // administrator.
    if (isAdministratorCode(userCode) || !commandName.startsWith(QStringLiteral("mnu")))
        return std::nullopt;
    return grantedObjects.contains(commandName, Qt::CaseInsensitive);
}

QList<int> departmentSubtreeMembers(const QList<DepartmentLink> &departments, const QString &rootId)
{
    QHash<QString, int> byId;  // IDs compare without regard to case
    // When two departments share a folded ID, the later position wins, because insert replaces the
    // earlier entry.
    for (int i = 0; i < departments.size(); ++i)
        byId.insert(departments[i].id.toCaseFolded(), i);
    const QString root = rootId.toCaseFolded();

    QList<int> members;
    for (int i = 0; i < departments.size(); ++i) {
        int current = i;
        // A chain never needs more steps than there are departments; more means a circle.
        for (qsizetype steps = 0; steps <= departments.size(); ++steps) {
            // Example with 1 (parent 0), 2 (parent 1), 3 (parent 2) and root "2": department 1
            // stops at parent "0", 2 matches at once, 3 climbs to 2 and matches; the result is
            // positions 1 and 2.
            if (departments[current].id.toCaseFolded() == root) {
                members.append(i);
                break;
            }
            const QString parent = departments[current].parentCode.trimmed();
            if (parent.isEmpty() || parent == u'0')
                break;
            const auto found = byId.constFind(parent.toCaseFolded());
            if (found == byId.constEnd())
                break;
            current = *found;
        }
    }
    return members;
}

QMap<QString, ItemAttribute> itemAttributesFrom(const QStringList &captions)
{
    QMap<QString, ItemAttribute> attributes;
    // Only the first five captions count, and an empty one leaves a gap: {"Color", "", "Size"}
    // gives HP_SX1 and HP_SX3.
    for (int n = 1; n <= 5 && n <= captions.size(); ++n) {
        const QString &caption = captions[n - 1];
        if (!caption.isEmpty())
            attributes.insert(QStringLiteral("HP_SX%1").arg(n), {QStringLiteral("SX%1").arg(n), caption});
    }
    return attributes;
}

QString itemAttributeCodesFrom(const QStringList &captions)
{
    QString codes;
    // With no caption at all the result is empty, not a lone comma.
    for (int n = 1; n <= 5 && n <= captions.size(); ++n) {
        if (!captions[n - 1].isEmpty())
            codes += QStringLiteral(",SX%1").arg(n);
    }
    return codes;
}

}  // namespace zq::client
