#pragma once
// The universal filter ("万能过滤"): the user builds a list of conditions on the grid's columns
// and the dataset shows only the rows that pass them (filter_conditions.h says how a row is
// judged). The conditions confirmed last are kept in the filter memory for the rest of the run
// and offered again the next time the same dataset is filtered.
//
//   TKingFilterDialog filter(ui);
//   filter.DataSet = &dataSet;
//   filter.DBGridEH = &grid;
//   filter.execute(this);
#include "client/framework/filter_conditions.h"
#include "client/framework/ui_context.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVector>
#include <chrono>
#include <functional>

class QComboBox;
class QListWidget;
class QPushButton;

namespace zq::client {

class ClientDataSet;
class DataGrid;

// One field the filter offers: its name, the title the user sees and its type.
struct FilterField {
    QString fieldName;
    QString title;
    QString type;
};

// The fields of the grid's visible columns (all the dataset's fields without a grid), limited to
// `filterFields` (names separated by ";" or ","; empty: no limit). Columns whose field the
// dataset does not have are left out.
QVector<FilterField> filterFieldsOf(const ClientDataSet &dataSet, const DataGrid *grid, const QString &filterFields);

// The distinct display texts of a field, in the order of the rows, read from the first row
// (fetching further packets) until the end or until `timeUp` says so. Empty texts are left out.
// The current row does not move.
QStringList filterValueSuggestions(ClientDataSet &dataSet, int field, const std::function<bool()> &timeUp);

// How long choosing a field may spend reading value suggestions.
inline constexpr std::chrono::milliseconds kFilterSuggestionBudget{500};

// The filter window.
class TKingFilter : public QDialog {
    Q_OBJECT
public:
    TKingFilter(const UiContext &ui, ClientDataSet &dataSet, const QVector<FilterField> &fields, FilterMemory &memory,
                const QString &memoryKey, const QString &title, QWidget *parent = nullptr);
    ~TKingFilter() override;

    // Choosing a field refills the operators allowed for its type and the value suggestions.
    // Reading suggestions switches the dataset's filtering off (it stays off until confirmed).
    void chooseField(int index);
    int fieldIndex() const;
    QVector<FilterField> fields() const { return m_fields; }

    void setLink(FilterLink link);
    // Chooses an operator among those offered; false when the field does not offer it.
    bool setOperator(FilterOperator op);
    QVector<FilterOperator> offeredOperators() const;
    void setValueText(const QString &text);
    QStringList valueSuggestions() const;

    // The condition the four boxes describe.
    FilterCondition editedCondition() const;

    // "添加条件", "删除条件", "替换条件", "清除条件" and a double click on a line.
    void addCondition();
    void deleteCondition();
    void replaceCondition();
    void clearConditions();
    void loadCondition(int row);
    void selectCondition(int row);
    int selectedCondition() const;

    QVector<FilterCondition> conditions() const { return m_conditions; }
    // A line as the list shows it: "并且 单价 大于 100 ;".
    QStringList lineTexts() const;

    // "确    定": with no condition listed, offers to add the boxes' condition; stores the list in
    // the memory and filters the dataset with it (an empty list shows every row).
    void confirm();

    QComboBox *fieldBox() const { return m_field; }
    QComboBox *operatorBox() const { return m_operator; }
    QComboBox *valueBox() const { return m_value; }
    QComboBox *linkBox() const { return m_link; }
    QListWidget *conditionList() const { return m_list; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QString lineText(int index) const;
    void refreshList(int selected);
    QString titleOf(const QString &fieldName) const;

    UiContext m_ui;
    ClientDataSet &m_dataSet;
    QVector<FilterField> m_fields;
    FilterMemory &m_memory;
    QString m_memoryKey;
    QVector<FilterCondition> m_conditions;

    QComboBox *m_link = nullptr;
    QComboBox *m_field = nullptr;
    QComboBox *m_operator = nullptr;
    QComboBox *m_value = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

// The filter as a component: set the dataset and the grid, run it, let it go.
class TKingFilterDialog {
public:
    explicit TKingFilterDialog(const UiContext &ui);

    ClientDataSet *DataSet = nullptr;
    DataGrid *DBGridEH = nullptr;
    QString FilterFields;  // names separated by ";"; empty: every column
    QString Title = QStringLiteral("万能过滤");
    // The memory the conditions are kept in (the program-wide one unless a test gives its own),
    // and the name of the component that owns the dataset, which with the dataset's name keys it.
    FilterMemory *Memory = &FilterMemory::programWide();
    QString OwnerName = QStringLiteral("Data");

    // Shows the window through the context's window runner; true when it was confirmed.
    // Throws DataError "未设置数据集!" without a dataset.
    bool execute(QWidget *parent = nullptr);

private:
    UiContext m_ui;
};

}  // namespace zq::client
