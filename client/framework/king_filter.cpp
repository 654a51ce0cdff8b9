/*
 * Collects the fields a filter may use and their value suggestions, then runs a modal window where
 * the user edits an ordered list of conditions; confirming stores the list in the filter memory
 * and applies it to the dataset. TKingFilterDialog builds the field list and the memory key, then
 * shows the window through the context's window runner. m_conditions is the authoritative list:
 * each edit changes it first, and refreshList then rebuilds the list widget from it. Choosing a
 * field clears the dataset's filter to read suggestions, and it stays cleared unless confirm sets
 * a new one.
 */
#include "client/framework/king_filter.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"
#include "client/framework/data_grid.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace zq::client {

// Both "," and ";" separate names, and matching is by upper case on both sides, so "dj, sl;"
// allows DJ and SL; an empty set means every field is allowed.
QVector<FilterField> filterFieldsOf(const ClientDataSet &dataSet, const DataGrid *grid, const QString &filterFields)
{
    QSet<QString> allowed;
    for (const QString &name :
         QString(filterFields).replace(QLatin1Char(','), QLatin1Char(';')).split(QLatin1Char(';'))) {
        if (!name.trimmed().isEmpty())
            allowed.insert(name.trimmed().toUpper());
    }
    QVector<FilterField> fields;
    // Skips names the dataset lacks or the allowed set excludes; the dataset's own spelling of the
    // name is kept, and it doubles as the title when none is given.
    const auto offer = [&](const QString &fieldName, const QString &title) {
        const int index = dataSet.fieldIndex(fieldName);
        if (index < 0 || (!allowed.isEmpty() && !allowed.contains(fieldName.toUpper())))
            return;
        const Field &field = dataSet.field(index);
        fields.append({field.name, title.isEmpty() ? field.name : title, field.type});
    };
    // A grid with columns decides both the set and the order, and only its visible columns count;
    // without one, every dataset field is offered in dataset order.
    if (grid && grid->columnCount() > 0) {
        for (int column = 0; column < grid->columnCount(); ++column) {
            const GridColumn c = grid->column(column);
            if (c.visible)
                offer(c.fieldName, c.title);
        }
    } else {
        for (int index = 0; index < dataSet.fieldCount(); ++index)
            offer(dataSet.field(index).name, QString());
    }
    return fields;
}

QStringList filterValueSuggestions(ClientDataSet &dataSet, int field, const std::function<bool()> &timeUp)
{
    QStringList texts;
    if (!dataSet.isActive() || field < 0 || field >= dataSet.fieldCount())
        return texts;
    QSet<QString> seen;
    // timeUp is asked before each row, so a spent budget ends the list at a row boundary and
    // returns whatever has been gathered.
    for (int row = 0; !timeUp(); ++row) {
        // On reaching the loaded rows, reading stops if the data has ended or another packet
        // cannot be fetched; the second check covers a fetch that reported success yet added no
        // rows.
        if (row >= dataSet.recordCount() && (dataSet.endOfData() || !dataSet.fetchMore()))
            break;
        if (row >= dataSet.recordCount())
            break;
        const QString text = dataSet.displayText(row, field);
        // The first occurrence decides the order: display texts A, B, A and "" give [A, B].
        if (!text.isEmpty() && !seen.contains(text)) {
            seen.insert(text);
            texts.append(text);
        }
    }
    return texts;
}

TKingFilter::TKingFilter(const UiContext &ui, ClientDataSet &dataSet, const QVector<FilterField> &fields,
                         FilterMemory &memory, const QString &memoryKey, const QString &title, QWidget *parent)
    : QDialog(parent), m_ui(ui), m_dataSet(dataSet), m_fields(fields), m_memory(memory), m_memoryKey(memoryKey)
{
    setWindowTitle(title);
    // The widget-building steps that follow take effect before any field is chosen; the link box
    // stores each FilterLink as item data, so setLink and editedCondition can map either way.
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *boxes = new QGridLayout;
    m_link = new QComboBox(this);
    m_link->setObjectName(QStringLiteral("cbLink"));
    m_link->addItem(filterLinkCaption(FilterLink::And), static_cast<int>(FilterLink::And));
    m_link->addItem(filterLinkCaption(FilterLink::Or), static_cast<int>(FilterLink::Or));
    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("cbField"));
    m_operator = new QComboBox(this);
    m_operator->setObjectName(QStringLiteral("cbOperator"));
    m_value = new QComboBox(this);
    m_value->setObjectName(QStringLiteral("cbValue"));
    m_value->setEditable(true);
    m_value->setInsertPolicy(QComboBox::NoInsert);
    boxes->addWidget(new QLabel(QStringLiteral("条件项目"), this), 0, 1);
    boxes->addWidget(new QLabel(QStringLiteral("条件符号"), this), 0, 2);
    boxes->addWidget(new QLabel(QStringLiteral("条件值"), this), 0, 3);
    boxes->addWidget(m_link, 1, 0);
    boxes->addWidget(m_field, 1, 1);
    boxes->addWidget(m_operator, 1, 2);
    boxes->addWidget(m_value, 1, 3);
    boxes->setColumnStretch(3, 1);
    layout->addLayout(boxes);

    auto *middle = new QHBoxLayout;
    auto *listColumn = new QVBoxLayout;
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lbConditions"));
    auto *listLabel = new QLabel(QStringLiteral("筛选条件(&T)"), this);
    listLabel->setBuddy(m_list);
    listColumn->addWidget(listLabel);
    listColumn->addWidget(m_list, 1);
    middle->addLayout(listColumn, 1);
    auto *editButtons = new QVBoxLayout;
    auto *addButton = new QPushButton(QStringLiteral("添加条件"), this);
    auto *deleteButton = new QPushButton(QStringLiteral("删除条件"), this);
    auto *replaceButton = new QPushButton(QStringLiteral("替换条件"), this);
    auto *clearButton = new QPushButton(QStringLiteral("清除条件"), this);
    for (QPushButton *button : {addButton, deleteButton, replaceButton, clearButton}) {
        button->setAutoDefault(false);
        editButtons->addWidget(button);
    }
    editButtons->addStretch(1);
    middle->addLayout(editButtons);
    layout->addLayout(middle, 1);

    auto *bottom = new QHBoxLayout;
    m_ok = new QPushButton(QStringLiteral("确    定"), this);
    m_cancel = new QPushButton(QStringLiteral("取    消"), this);
    // None of the dialog's buttons is auto-default, so Enter typed into the editable value box
    // does not press a button.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    bottom->addStretch(1);
    bottom->addWidget(m_ok);
    bottom->addWidget(m_cancel);
    layout->addLayout(bottom);

    connect(addButton, &QPushButton::clicked, this, &TKingFilter::addCondition);
    connect(deleteButton, &QPushButton::clicked, this, &TKingFilter::deleteCondition);
    connect(replaceButton, &QPushButton::clicked, this, &TKingFilter::replaceCondition);
    connect(clearButton, &QPushButton::clicked, this, &TKingFilter::clearConditions);
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { loadCondition(m_list->row(item)); });
    connect(m_ok, &QPushButton::clicked, this, &TKingFilter::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The field box is filled before currentIndexChanged is connected, so filling it does not call
    // chooseField; that is done once, explicitly, below.
    for (const FilterField &field : m_fields)
        m_field->addItem(field.title);
    connect(m_field, &QComboBox::currentIndexChanged, this, &TKingFilter::chooseField);

    // Restores the conditions last confirmed under this key and selects the first, if there is
    // one.
    m_conditions = m_memory.conditions(m_memoryKey);
    refreshList(m_conditions.isEmpty() ? -1 : 0);
    if (!m_fields.isEmpty())
        chooseField(0);
    resize(560, 380);
}

TKingFilter::~TKingFilter() = default;

void TKingFilter::chooseField(int index)
{
    if (index < 0 || index >= m_fields.size())
        return;
    if (m_field->currentIndex() != index) {
        // Changing the box comes back here through its signal.
        m_field->setCurrentIndex(index);
        return;
    }
    const FilterField &field = m_fields.at(index);

    // The operators depend on the field's type; when a type offers none, the box is disabled and
    // editedCondition falls back to Equal.
    m_operator->clear();
    for (const FilterOperator op : filterOperatorsForType(field.type))
        m_operator->addItem(filterOperatorCaption(op), static_cast<int>(op));
    m_operator->setEnabled(m_operator->count() > 0);
    if (m_operator->count() > 0)
        m_operator->setCurrentIndex(0);

    // The typed text is saved before the box is cleared and put back afterwards, so switching
    // fields keeps what the user typed.
    const QString typed = m_value->currentText();
    m_value->clear();
    QStringList suggestions;
    // Boolean fields start with True and False; values read from the data that repeat these are
    // not added twice.
    if (field.type == QLatin1String("Boolean"))
        suggestions << QStringLiteral("True") << QStringLiteral("False");
    // All the values, not only those the current filter lets through.
    m_dataSet.clearFilter();
    QElapsedTimer clock;
    clock.start();
    // The 500 ms budget counts from here, so on a large dataset only the rows read in that time
    // supply suggestions.
    const QStringList texts = filterValueSuggestions(m_dataSet, m_dataSet.fieldIndex(field.fieldName), [&] {
        return clock.elapsed() >= kFilterSuggestionBudget.count();
    });
    for (const QString &text : texts) {
        if (!suggestions.contains(text))
            suggestions.append(text);
    }
    m_value->addItems(suggestions);
    m_value->setEditText(typed);
}

int TKingFilter::fieldIndex() const { return m_field->currentIndex(); }

void TKingFilter::setLink(FilterLink link) { m_link->setCurrentIndex(m_link->findData(static_cast<int>(link))); }

// Leaves the current operator unchanged when the field does not offer op.
bool TKingFilter::setOperator(FilterOperator op)
{
    const int index = m_operator->findData(static_cast<int>(op));
    if (index < 0)
        return false;
    m_operator->setCurrentIndex(index);
    return true;
}

QVector<FilterOperator> TKingFilter::offeredOperators() const
{
    QVector<FilterOperator> ops;
    for (int i = 0; i < m_operator->count(); ++i)
        ops.append(static_cast<FilterOperator>(m_operator->itemData(i).toInt()));
    return ops;
}

void TKingFilter::setValueText(const QString &text) { m_value->setEditText(text); }

QStringList TKingFilter::valueSuggestions() const
{
    QStringList items;
    for (int i = 0; i < m_value->count(); ++i)
        items.append(m_value->itemText(i));
    return items;
}

FilterCondition TKingFilter::editedCondition() const
{
    FilterCondition condition;
    condition.link = static_cast<FilterLink>(m_link->currentData().toInt());
    // QVector::value gives a default FilterField when no field is current (index -1), so the
    // condition then has an empty field name.
    condition.fieldName = m_fields.value(m_field->currentIndex()).fieldName;
    condition.op = m_operator->count() > 0 ? static_cast<FilterOperator>(m_operator->currentData().toInt())
                                           : FilterOperator::Equal;
    condition.value = m_value->currentText();
    return condition;
}

// Does nothing when no field is offered; the new condition goes to the end and becomes the
// selected line.
void TKingFilter::addCondition()
{
    if (m_fields.isEmpty())
        return;
    m_conditions.append(editedCondition());
    refreshList(static_cast<int>(m_conditions.size()) - 1);
}

void TKingFilter::deleteCondition()
{
    const int row = selectedCondition();
    if (row < 0)
        return;
    m_conditions.removeAt(row);
    // Keeps the selection at the same position, or at the new last line: removing index 2 of three
    // lines selects index 1, and removing the only line leaves no selection.
    refreshList(qMin(row, static_cast<int>(m_conditions.size()) - 1));
}

void TKingFilter::replaceCondition()
{
    // In place: the order of the conditions is their meaning.
    const int row = selectedCondition();
    // Needs both a selected line and an offered field; the selected condition is overwritten by
    // the one the four boxes describe.
    if (row < 0 || m_fields.isEmpty())
        return;
    m_conditions[row] = editedCondition();
    refreshList(row);
}

void TKingFilter::clearConditions()
{
    m_conditions.clear();
    refreshList(-1);
}

// Loads a listed condition back into the boxes; the field match ignores case.
void TKingFilter::loadCondition(int row)
{
    if (row < 0 || row >= m_conditions.size())
        return;
    const FilterCondition condition = m_conditions.at(row);
    setLink(condition.link);
    // If no offered field matches, the field box keeps its choice and only the link, operator and
    // value are loaded; choosing a field also re-reads suggestions and clears the dataset filter.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).fieldName.compare(condition.fieldName, Qt::CaseInsensitive) == 0) {
            chooseField(i);
            break;
        }
    }
    // The result is ignored: when the field does not offer the operator, the box keeps the first
    // one chooseField selected.
    setOperator(condition.op);
    setValueText(condition.value);
}

void TKingFilter::selectCondition(int row) { m_list->setCurrentRow(row); }
int TKingFilter::selectedCondition() const { return m_list->currentRow(); }

// Falls back to the stored name when no offered field matches, for example a condition restored
// from memory whose column is no longer shown.
QString TKingFilter::titleOf(const QString &fieldName) const
{
    for (const FilterField &field : m_fields) {
        if (field.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return field.title;
    }
    return fieldName;
}

QString TKingFilter::lineText(int index) const
{
    const FilterCondition &condition = m_conditions.at(index);
    QString text;
    // The first line has no link word, because a link joins a condition to the one before it: "单价
    // 大于 100 ;" and then "并且 数量 小于 5 ;".
    if (index > 0)
        text = filterLinkCaption(condition.link) + QLatin1Char(' ');
    return text + titleOf(condition.fieldName) + QLatin1Char(' ') + filterOperatorCaption(condition.op)
        + QLatin1Char(' ') + condition.value + QStringLiteral(" ;");
}

QStringList TKingFilter::lineTexts() const
{
    QStringList lines;
    for (int i = 0; i < m_conditions.size(); ++i)
        lines.append(lineText(i));
    return lines;
}

// Rebuilds every line from m_conditions; an out-of-range selected value such as -1 leaves no line
// current.
void TKingFilter::refreshList(int selected)
{
    m_list->clear();
    m_list->addItems(lineTexts());
    if (selected >= 0 && selected < m_list->count())
        m_list->setCurrentRow(selected);
}

void TKingFilter::confirm()
{
    // The question is asked only when the list is empty; on Yes, the boxes' condition is added,
    // provided a field is offered.
    if (m_conditions.isEmpty()
        && m_ui.messages->question(QStringLiteral("是否将定义的条件添加至列表？"), windowTitle()) == MessageButton::Yes)
        addCondition();
    // An empty list is stored too, so the next time the window opens under this key it starts with
    // no conditions.
    m_memory.store(m_memoryKey, filterLines(m_conditions));
    if (m_conditions.isEmpty())
        m_dataSet.clearFilter();
    else
        m_dataSet.setFilter(filterPredicate(m_dataSet, m_conditions));
    accept();
}

TKingFilterDialog::TKingFilterDialog(const UiContext &ui) : m_ui(ui) {}

// Without a dataset it throws UsageError. A null Memory falls back to the program-wide memory, and
// the key combines OwnerName with the dataset's name, so datasets with the same name keep separate
// conditions when their owners differ.
bool TKingFilterDialog::execute(QWidget *parent)
{
    if (!DataSet)
        throw UsageError(QStringLiteral("未设置数据集!"));
    FilterMemory &memory = Memory ? *Memory : FilterMemory::programWide();
    TKingFilter window(m_ui, *DataSet, filterFieldsOf(*DataSet, DBGridEH, FilterFields), memory,
                       FilterMemory::keyFor(OwnerName, DataSet->name()), Title, parent);
    return m_ui.windows->exec(window) == QDialog::Accepted;
}

}  // namespace zq::client
