/*
 * Shows one row the server refused and lets the user pick how to reconcile it. The constructor
 * copies the ReconcileError, builds the widgets and fills the four-column value table from the
 * error's parallel value lists. Row i of each list belongs to fieldNames[i]. Edits to the wanted
 * column go through valueFromText into the copy's correctedValues and switch the action to
 * Correct. DialogReconciler shows the dialog through a WindowRunner, maps any close other than
 * Accepted to Abort, and copies the corrected values back only when Correct was chosen.
 */
#include "client/framework/update_error_dialog.h"

#include "client/framework/ui_context.h"
#include "common/values.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace zq::client {

namespace {

// The order of the radio buttons: with three to a grid row, the first three actions fill the top
// row and the last three the second.
constexpr ReconcileAction kActionOrder[] = {
    ReconcileAction::Skip,    ReconcileAction::Abort,  ReconcileAction::Merge,
    ReconcileAction::Correct, ReconcileAction::Cancel, ReconcileAction::Refresh,
};

const Field *fieldOf(const ClientDataSet &dataSet, const QString &name)
{
    // A name the dataset does not know yields null; callers then treat the value as text and the
    // cell as not editable.
    const int index = dataSet.fieldIndex(name);
    return index < 0 ? nullptr : &dataSet.field(index);
}

QString valueText(const Field *field, const QVariant &value)
{
    // Null values show as an empty cell, before any field kind is looked at.
    if (isNullValue(value))
        return {};
    if (field && field->isBoolean())
        return value.toDouble() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    switch (value.typeId()) {
    case QMetaType::Double:
        // Fifteen significant digits, so 0.1 shows as "0.1" rather than a long binary expansion.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        return QStringLiteral("(二进制数据)");
    default:
        return value.toString();
    }
}

// Text the user typed for a field, as a value of the field's kind. Text that does not read as a
// number stays text, so the server reports it rather than the dialog silently dropping it.
QVariant valueFromText(const Field *field, const QString &text)
{
    // Text fields, and fields the dataset does not know, keep the text exactly as typed, blanks
    // included.
    if (!field || field->isText())
        return text;
    const QString plain = text.trimmed();
    // For non-text fields a blank cell becomes null.
    if (plain.isEmpty())
        return QVariant();
    if (field->isBoolean()) {
        if (plain.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return qint64(1);
        if (plain.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return qint64(0);
    }
    if (field->isNumeric() || field->isBoolean()) {
        QString digits = plain;
        // Thousands separators are dropped and the C locale parses the rest, so "1,234.5" reads as
        // 1234.5 whatever the system locale is.
        digits.remove(QLatin1Char(','));
        bool ok = false;
        const double number = QLocale::c().toDouble(digits, &ok);
        if (ok) {
            if (field->isBoolean())
                return qint64(number != 0);
            // A whole number below 9.0e15 in magnitude becomes an integer unless the field is
            // Float or Decimal. For example, "1,234" in an integer field gives qint64 1234, while
            // "3" in a Float field stays the double 3.0.
            if (std::floor(number) == number && std::fabs(number) < 9.0e15 && field->type != QLatin1String("Float")
                && field->type != QLatin1String("Decimal"))
                return qint64(number);
            return number;
        }
    }
    // Unparsed text of a numeric or boolean field, such as "abc" or "yes", is returned trimmed as
    // a string.
    return plain;
}

}  // namespace

UpdateErrorDialog::UpdateErrorDialog(const ClientDataSet &dataSet, const ReconcileError &error, QWidget *parent)
    : QDialog(parent), m_dataSet(dataSet), m_error(error)
{
    // Test scripts match this window title to check which dialog opened.
    setWindowTitle(QStringLiteral("更新错误 - %1").arg(dataSet.name()));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *head = new QFormLayout;
    m_kind = new QLabel(kindText(error.kind), this);
    m_kind->setObjectName(QStringLiteral("kind"));
    head->addRow(QStringLiteral("更新类型:"), m_kind);
    m_message = new QPlainTextEdit(error.message, this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setReadOnly(true);
    // Tall enough for four lines of the message, plus 12 pixels for the frame.
    m_message->setMaximumHeight(m_message->fontMetrics().lineSpacing() * 4 + 12);
    head->addRow(QStringLiteral("错误信息:"), m_message);
    layout->addLayout(head);

    m_values = new QTableWidget(this);
    m_values->setObjectName(QStringLiteral("values"));
    m_values->setColumnCount(4);
    m_values->setHorizontalHeaderLabels(
        {QStringLiteral("字段名"), QStringLiteral("修改值"), QStringLiteral("冲突值"), QStringLiteral("原值")});
    m_values->verticalHeader()->hide();
    m_values->horizontalHeader()->setStretchLastSection(true);
    m_values->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_values, 1);

    auto *filters = new QHBoxLayout;
    m_conflictsOnly = new QCheckBox(QStringLiteral("只显示冲突字段"), this);
    m_changesOnly = new QCheckBox(QStringLiteral("只显示修改字段"), this);
    filters->addWidget(m_conflictsOnly);
    filters->addWidget(m_changesOnly);
    filters->addStretch(1);
    layout->addLayout(filters);

    auto *actionBox = new QGroupBox(QStringLiteral("协调操作"), this);
    auto *actionGrid = new QGridLayout(actionBox);
    m_actions = new QButtonGroup(this);
    int position = 0;
    for (const ReconcileAction action : kActionOrder) {
        auto *button = new QRadioButton(actionCaption(action), actionBox);
        // The button id is the enum value itself, so action() can cast checkedId() straight back
        // and setAction() can find the button by value.
        m_actions->addButton(button, static_cast<int>(action));
        actionGrid->addWidget(button, position / 3, position % 3);
        ++position;
    }
    layout->addWidget(actionBox);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Skip is checked before anything else, so the dialog starts with an action chosen.
    setAction(ReconcileAction::Skip);
    fillValues();
    // Connected only after fillValues(), so the items set while filling are not taken as user
    // edits.
    connect(m_values, &QTableWidget::cellChanged, this, &UpdateErrorDialog::onCellChanged);
    connect(m_conflictsOnly, &QCheckBox::toggled, this, &UpdateErrorDialog::applyRowFilter);
    connect(m_changesOnly, &QCheckBox::toggled, this, &UpdateErrorDialog::applyRowFilter);
    resize(560, 460);
}

UpdateErrorDialog::~UpdateErrorDialog() = default;

QString UpdateErrorDialog::kindText(RowStatus kind)
{
    switch (kind) {
    case RowStatus::Inserted:
        return QStringLiteral("插入");
    case RowStatus::Deleted:
        return QStringLiteral("删除");
    case RowStatus::Modified:
    case RowStatus::Unchanged:
        break;
    }
    return QStringLiteral("修改");
}

QString UpdateErrorDialog::actionCaption(ReconcileAction action)
{
    switch (action) {
    case ReconcileAction::Skip:
        return QStringLiteral("跳过");
    case ReconcileAction::Abort:
        return QStringLiteral("中止");
    case ReconcileAction::Merge:
        return QStringLiteral("合并");
    case ReconcileAction::Correct:
        return QStringLiteral("更正");
    case ReconcileAction::Cancel:
        return QStringLiteral("取消");
    case ReconcileAction::Refresh:
        return QStringLiteral("刷新");
    }
    return {};
}

// The group is exclusive and Skip is checked at construction, so this reports whichever radio
// button is checked now.
ReconcileAction UpdateErrorDialog::action() const { return static_cast<ReconcileAction>(m_actions->checkedId()); }

void UpdateErrorDialog::setAction(ReconcileAction action)
{
    if (QAbstractButton *button = m_actions->button(static_cast<int>(action)))
        button->setChecked(true);
}

int UpdateErrorDialog::rowOfField(const QString &fieldName) const
{
    for (int row = 0; row < m_values->rowCount(); ++row) {
        // The first row whose field name matches ignoring case; names are compared as shown in the
        // name column.
        if (m_values->item(row, FieldColumn)->text().compare(fieldName, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

void UpdateErrorDialog::fillValues()
{
    // While set, onCellChanged ignores cellChanged signals, so rebuilding the table never counts
    // as an edit or switches the action.
    m_filling = true;
    const QStringList &names = m_error.fieldNames;
    m_values->setRowCount(static_cast<int>(names.size()));
    // A deleted row has no wanted values to correct, so none of its cells can be edited.
    const bool wantedEditable = m_error.kind != RowStatus::Deleted;
    for (int row = 0; row < names.size(); ++row) {
        const Field *field = fieldOf(m_dataSet, names.at(row));
        auto cell = [&](const zq::Row &values, bool editable) {
            auto *item = new QTableWidgetItem(valueText(field, values.value(row)));
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (editable)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            return item;
        };
        auto *name = new QTableWidgetItem(names.at(row));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_values->setItem(row, FieldColumn, name);
        // The wanted cell is editable only when the field exists in the dataset, is not read-only
        // and is of kind Data.
        const bool editable = wantedEditable && field && !field->readOnly && field->kind == FieldKind::Data;
        m_values->setItem(row, WantedColumn, cell(m_error.currentValues, editable));
        m_values->setItem(row, ServerColumn, cell(m_error.serverValues, false));
        m_values->setItem(row, OriginalColumn, cell(m_error.originalValues, false));
    }
    m_values->resizeColumnsToContents();
    m_filling = false;
}

void UpdateErrorDialog::applyRowFilter()
{
    const bool conflictsOnly = m_conflictsOnly->isChecked();
    const bool changesOnly = m_changesOnly->isChecked();
    for (int row = 0; row < m_values->rowCount(); ++row) {
        const QVariant original = m_error.originalValues.value(row);
        // A conflict: the database holds something else than what was read.
        const bool conflict = !m_error.serverValues.isEmpty() && !m_error.originalValues.isEmpty()
            && !sameValue(m_error.serverValues.value(row), original);
        // A missing original or wanted list counts every row as changed, so the changes filter
        // hides nothing then.
        const bool changed = m_error.originalValues.isEmpty() || m_error.currentValues.isEmpty()
            || !sameValue(m_error.currentValues.value(row), original);
        // With both boxes checked, a row must be both a conflict and a change to stay visible.
        m_values->setRowHidden(row, (conflictsOnly && !conflict) || (changesOnly && !changed));
    }
}

void UpdateErrorDialog::onCellChanged(int row, int column)
{
    // Only wanted values are editable; this also guards against signals from other columns.
    if (m_filling || column != WantedColumn)
        return;
    const Field *field = fieldOf(m_dataSet, m_error.fieldNames.value(row));
    // Only rows that correctedValues already covers get the converted value; the action still
    // becomes Correct.
    if (row < m_error.correctedValues.size())
        m_error.correctedValues[row] = valueFromText(field, m_values->item(row, column)->text());
    setAction(ReconcileAction::Correct);
}

// Starts as the error's own correctedValues; each edited wanted cell replaces its entry.
zq::Row UpdateErrorDialog::correctedValues() const { return m_error.correctedValues; }

DialogReconciler::DialogReconciler(WindowRunner &windows, QWidget *parent) : m_windows(windows), m_parent(parent) {}

ReconcileAction DialogReconciler::reconcile(ClientDataSet &dataSet, ReconcileError &error)
{
    UpdateErrorDialog dialog(dataSet, error, m_parent);
    // Cancel, the window's close button, and an unscripted or mismatched test dialog all end as
    // Abort.
    if (m_windows.exec(dialog) != QDialog::Accepted)
        return ReconcileAction::Abort;
    const ReconcileAction action = dialog.action();
    // Only Correct writes into the caller's error; the other actions leave it as it was.
    if (action == ReconcileAction::Correct)
        error.correctedValues = dialog.correctedValues();
    return action;
}

}  // namespace zq::client
