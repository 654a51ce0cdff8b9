#pragma once
// The update-error dialog: one row that the server refused during an apply, shown with the kind
// of change, the server's message and the row's values (as wanted, as in the database now, as
// read), and the six ways to go on. Confirming returns the chosen action to the data layer,
// which applies it to the row; closing the dialog in any other way aborts the reconciliation of
// this and every remaining row.
//
// Editing a wanted value chooses "更正" (correct): the edited values then replace the row's.
//
//   DialogReconciler reconciler(*ui.windows);
//   data.setReconciler(&reconciler);
#include "client/data/client_dataset.h"
#include "client/data/data_module.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QTableWidget;

namespace zq::client {

class WindowRunner;

class UpdateErrorDialog : public QDialog {
    Q_OBJECT
public:
    // The columns of the value table.
    enum Column { FieldColumn = 0, WantedColumn, ServerColumn, OriginalColumn };

    UpdateErrorDialog(const ClientDataSet &dataSet, const ReconcileError &error, QWidget *parent = nullptr);
    ~UpdateErrorDialog() override;

    ReconcileAction action() const;
    void setAction(ReconcileAction action);

    // The wanted values with the user's edits, typed like the dataset's fields (an empty cell of
    // a field that is not text is null). What "更正" writes into the row.
    zq::Row correctedValues() const;

    // "修改", "插入" or "删除".
    static QString kindText(RowStatus kind);
    // The actions' captions, in the order the dialog lists them.
    static QString actionCaption(ReconcileAction action);

    // For tests and keyboard users alike: the parts of the dialog.
    QTableWidget *valueTable() const { return m_values; }
    QLabel *kindLabel() const { return m_kind; }
    QPlainTextEdit *messageBox() const { return m_message; }
    QCheckBox *conflictsOnlyBox() const { return m_conflictsOnly; }
    QCheckBox *changesOnlyBox() const { return m_changesOnly; }
    // The row of the value table that shows a field; -1 when none.
    int rowOfField(const QString &fieldName) const;

private:
    void fillValues();
    void applyRowFilter();
    void onCellChanged(int row, int column);

    const ClientDataSet &m_dataSet;
    ReconcileError m_error;
    QLabel *m_kind = nullptr;
    QPlainTextEdit *m_message = nullptr;
    QTableWidget *m_values = nullptr;
    QCheckBox *m_conflictsOnly = nullptr;
    QCheckBox *m_changesOnly = nullptr;
    QButtonGroup *m_actions = nullptr;
    bool m_filling = false;
};

// The reconciler the program gives its data module: each refused row in an update-error dialog,
// shown through the context's window runner.
class DialogReconciler final : public Reconciler {
public:
    // The context's window runner is used for every dialog; it must outlive the reconciler.
    explicit DialogReconciler(WindowRunner &windows, QWidget *parent = nullptr);
    ReconcileAction reconcile(ClientDataSet &dataSet, ReconcileError &error) override;

private:
    WindowRunner &m_windows;
    QWidget *m_parent;
};

}  // namespace zq::client
