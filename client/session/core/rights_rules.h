#pragma once
// The rules by which the rights-and-settings object reads what it is given: a user's group list,
// the company settings' texts and numbers, the granted operation tokens, the department tree.
// Pure functions without any server, so that every rule is tested on its own; the object itself
// (system_function_right.h) reads the rows and applies them.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace zq::client {

// "a,b" -> a, b. A leading separator gives an empty first piece; nothing follows a trailing
// separator ("a,b," -> a, b); an empty text or an empty separator gives no pieces at all.
QStringList splitText(const QString &text, const QString &separator);

// A user's groups as AppUser.gID stores them: "(1,3)" -> 1, 3. Blanks around the numbers and
// the parentheses are allowed, and so is a list without parentheses. Anything else ("(1;3)",
// "(1,x)", "1) or 1=1 --", unbalanced parentheses) is not a group list and gives no groups: the
// groups go into statements, so only numbers ever get there. "" and "()" give no groups.
QList<qint32> parseGroupIds(const QString &groupList);

// "1,3": numbers for use after "in (".
QString joinIds(const QList<qint32> &ids);

// A text as an SQL literal: between single quotes, each quote inside doubled (O'Brien ->
// 'O''Brien').
QString sqlTextLiteral(const QString &text);

// CompanyInfo.fZK as the program uses it: rounded to one decimal (through the text "%.1f" and
// back), and 1 (no discount) when that gives 0. Null and non-numbers count as 0.
double uniformDiscountFrom(const QVariant &storedValue);

// Page margins for spreadsheet printing, in centimetres.
struct TExcelPageSetup {
    double Top = 1.5;
    double Bottom = 1.5;
    double Left = 1;
    double Right = 1;
    double Header = 0.5;
    double Footer = 0.5;

    bool operator==(const TExcelPageSetup &) const = default;
};

// The margins stored in CompanyInfo.fExcelPageSetup: six or more comma-separated numbers, in the
// order top, bottom, left, right, header, footer; parts after the sixth are ignored. A text with
// fewer parts, or whose first six parts are not all numbers, leaves every margin at its default.
TExcelPageSetup pageSetupFrom(const QString &storedText);

// What a user may do with one document object.
struct OperationRights {
    bool CanInsert = false;
    bool CanDelete = false;
    bool CanAudit = false;
    bool CanUnAudit = false;
    bool CanPrint = false;
    QString AuditLevels;  // the level digits the user may audit, e.g. "12"

    bool operator==(const OperationRights &) const = default;
};

// From the granted operation tokens joined by ",": each flag is set when its token ("Insert",
// "Delete", "Auditing", "UnAudit", "Print") occurs in the text. With auditing granted, the audit
// levels are the last character of each token that contains "Auditing" (Auditing1, Auditing2 ->
// "12").
OperationRights operationRightsFrom(const QString &funcItems);
// The administrator's: every operation. No audit levels are listed; the administrator audits at
// every level without them (TSystemFunctionRight::CheckAuditLevel).
OperationRights allOperationRights();

// Whether a user with these audit levels may audit at `level`: its decimal text occurs in them.
bool auditLevelGranted(const QString &auditLevels, int level);

// The menu rule of the main window for one command, by its component name. nullopt: the rule
// leaves the command as it is (the administrator, or a command whose name does not begin with
// "mnu"). Otherwise the command is enabled exactly when its name is one of the granted objects
// (compared without regard to case, as the database compares object names).
std::optional<bool> menuCommandRight(const QString &userCode, const QStringList &grantedObjects,
                                     const QString &commandName);

// One department as the subtree walk sees it: its ID and its parent's ID, both as text.
struct DepartmentLink {
    QString id;
    QString parentCode;
};

// Positions (in the given order) of the departments in the subtree of `rootId`: the root itself
// (IDs compared as text without regard to case) and every department whose chain of parents
// reaches it. The walk up ends outside the subtree at a parent code of "0", an empty one, or one
// that names no department (a deleted parent), and also when the chain runs in a circle.
QList<int> departmentSubtreeMembers(const QList<DepartmentLink> &departments, const QString &rootId);

// One free item attribute: its code ("SX1" ... "SX5") and the caption the settings give it.
struct ItemAttribute {
    QString code;
    QString caption;

    bool operator==(const ItemAttribute &) const = default;
};

// From the captions HP_SX1 ... HP_SX5 (index 0 is HP_SX1): an entry keyed "HP_SX"n for each
// caption that is not empty.
QMap<QString, ItemAttribute> itemAttributesFrom(const QStringList &captions);
// "," "SX"n for each attribute with a caption, in order: ",SX1,SX3".
QString itemAttributeCodesFrom(const QStringList &captions);

}  // namespace zq::client
