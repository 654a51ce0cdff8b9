#pragma once
// TFrmCustXF ("增加消费"), the dialog in which dishes go onto one table's bill, and the board's
// command Action_Cust_XF around it. The dialog collects: the searched item, the quantity, the
// line the user points at; ConsumptionSession keeps the pending lines in the shared CY_KD
// dataset (the board's consumption list) and writes them on "保存".
//
//   if (runConsumptionDialog(ui, frontDesk, selectedTile, this)) ...;   // the board's command
//   showConsumptionDialog(ui, frontDesk, tableBh, billNumber, this);    // after opening a table
//
// The table number "外卖" is the takeaway mode: the save button reads "结账" and saving also
// stores the bill's header.
#include "client/framework/frm_root.h"
#include "client/frontdesk/operations/front_desk_context.h"
#include "client/frontdesk/operations/table_states.h"

#include <QString>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace zq::client {

class ClientDataSet;
class ConsumptionSession;
class DataGrid;
class ScratchLease;
class TstDBTree;
struct DbTreeNode;

class TFrmCustXF : public TFrmRoot {
    Q_OBJECT
public:
    // Loads the items and the lines of the bill and table at once (may throw DataError; the
    // entry functions below show the server's reason instead).
    TFrmCustXF(const UiContext &ui, const FrontDeskContext &context, const QString &tableBh, const QString &billNumber,
               QWidget *parent = nullptr);
    ~TFrmCustXF() override;

    ConsumptionSession &session() { return *m_session; }

    QLineEdit *searchBox() const { return m_search; }
    QLineEdit *quantityBox() const { return m_quantity; }
    QTabWidget *itemPages() const { return m_pages; }
    DataGrid *itemGrid() const { return m_items; }
    TstDBTree *typeTree() const { return m_tree; }
    DataGrid *lineGrid() const { return m_lines; }
    QLabel *tableLabel() const { return m_tableLabel; }
    QPushButton *saveButton() const { return m_save; }

    // A double-click on a node of the type tree: a dish (no children) is added by name.
    void activateTreeNode(const DbTreeNode *node);

    void done(int result) override;

private:
    void add();
    void editNote();
    void transfer();
    void save();
    void loadTypeTree();

    const UiContext &m_ui;
    FrontDeskContext m_context;
    std::unique_ptr<ConsumptionSession> m_session;
    std::unique_ptr<ScratchLease> m_treeRows;  // the type tree's rows, held while the window lives
    QLineEdit *m_search = nullptr;
    QLineEdit *m_quantity = nullptr;
    QTabWidget *m_pages = nullptr;
    DataGrid *m_items = nullptr;
    TstDBTree *m_tree = nullptr;
    DataGrid *m_lines = nullptr;
    QLabel *m_tableLabel = nullptr;
    QPushButton *m_save = nullptr;
    bool m_treeLoaded = false;
};

// The board's command "增加消费" for the selected tile (none: no tile is selected): "请选择餐桌！"
// or "…还未开单，不能消费！" when it is not an occupied table, else the dialog for the tile's
// table and bill. True when the dialog saved.
bool runConsumptionDialog(const UiContext &ui, const FrontDeskContext &context, const std::optional<TableRow> &selected,
                          QWidget *parent = nullptr);

// The dialog for one table's bill (or "外卖"), shown through ui.windows and freed; true when it
// saved.
bool showConsumptionDialog(const UiContext &ui, const FrontDeskContext &context, const QString &tableBh,
                           const QString &billNumber, QWidget *parent = nullptr);

}  // namespace zq::client
