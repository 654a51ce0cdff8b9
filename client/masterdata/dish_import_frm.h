#pragma once
// TfrmDishImport ("导入菜品"): the rows of a dish list as they will be imported (or why not), before
// anything is written. "导入(&I)" writes the accepted rows in one write (DishImport) and closes
// with OK; a refused write (a number or name taken meanwhile) leaves the window open and nothing
// imported; "取消(&C)" writes nothing.
#include "client/masterdata/operations/dish_import.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace zq::client {

struct UiContext;

class TfrmDishImport : public QDialog {
    Q_OBJECT
public:
    TfrmDishImport(UiContext &context, const DishImportPreview &preview, QWidget *parent = nullptr);

    QTableWidget *rowsTable() const { return m_rows; }
    QLabel *summaryLabel() const { return m_summary; }
    QPushButton *importButton() const { return m_import; }
    QPushButton *cancelButton() const { return m_cancel; }

    void btnImportClick();

private:
    UiContext &m_context;
    DishImportPreview m_preview;
    QTableWidget *m_rows;
    QLabel *m_summary;
    QPushButton *m_import;
    QPushButton *m_cancel;
};

}  // namespace zq::client
