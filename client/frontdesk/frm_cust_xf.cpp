/*
 * Adds dishes to a table's bill, or to a takeaway. The ConsumptionSession the dialog owns holds
 * the item list, the bill's lines and every write, and each widget forwards its command to that
 * session. Items are added in three ways: from the search results and quantity box, by activating
 * a row of the item list, or by double-clicking a leaf of the category tree. The tree is loaded
 * the first time its tab is shown, into a dataset borrowed from the data module's pool. The
 * delete, gift, transfer and note commands act on the current line. Save accepts only on a Saved
 * outcome, and done() cancels the session on every close. showConsumptionDialog builds the dialog
 * under the same guard the commands use; runConsumptionDialog first asks the session whether the
 * selected tile may take lines.
 */
#include "client/frontdesk/frm_cust_xf.h"
#include "client/framework/wait_cursor.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/money.h"
#include "client/framework/data_grid.h"
#include "client/framework/db_tree.h"
#include "client/framework/numeric_filter.h"
#include "client/framework/safe_application.h"
#include "client/frontdesk/frm_cust_bz.h"
#include "client/frontdesk/frm_cust_zt.h"
#include "client/frontdesk/operations/consumption.h"
#include "client/frontdesk/operations/front_desk_messages.h"
#include "client/frontdesk/operations/statements.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zq::client {
namespace {

// A lost connection while a button asks the server ends that step with the server's reason, not
// the program; a check that has told the user already (AbortOperation) ends it silently.
void guarded(const FrontDeskContext &context, const std::function<void()> &step)
{
    runGuarded(&messagesOf(context), step);
}

QPushButton *commandButton(QWidget *parent, const QString &caption, const QString &objectName)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    // Enter moves between inputs in this dialog; a button is pressed by a click or Space.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TFrmCustXF::TFrmCustXF(const UiContext &ui, const FrontDeskContext &context, const QString &tableBh,
                       const QString &billNumber, QWidget *parent)
    : TFrmRoot(parent), m_ui(ui), m_context(context),
      m_session(std::make_unique<ConsumptionSession>(context, tableBh, billNumber))
{
    // A takeaway's lines are entered under the command's own caption.
    setWindowTitle(m_session->takeaway() ? QStringLiteral("快餐外卖") : QStringLiteral("增加消费"));
    setObjectName(QStringLiteral("FrmCustXF"));
    // The session begins before any widget is built. If it throws, the constructor fails and
    // showConsumptionDialog's guard reports the error, so no dialog is shown.
    m_session->begin();

    // Left half: finding and adding items.
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("edtSearch"));
    m_search->setAccessibleName(QStringLiteral("项目搜索"));
    auto *searchLabel = new QLabel(QStringLiteral("项目搜索："), this);
    searchLabel->setBuddy(m_search);
    // The quantity starts at 1 and takes only numeric keys. Its text goes to the session's add
    // calls exactly as typed.
    m_quantity = new QLineEdit(QStringLiteral("1"), this);
    m_quantity->setObjectName(QStringLiteral("edtQuantity"));
    m_quantity->setAccessibleName(QStringLiteral("消费数量"));
    installNumericKeyFilter(m_quantity, messagesOf(m_context));
    auto *quantityLabel = new QLabel(QStringLiteral("消费数量："), this);
    quantityLabel->setBuddy(m_quantity);
    auto *hint = new QLabel(QStringLiteral("编号/助记码"), this);
    hint->setObjectName(QStringLiteral("lblSearchHint"));
    QPushButton *addButton = commandButton(this, QStringLiteral("增加"), QStringLiteral("btnAdd"));

    auto *searchRow = new QGridLayout;
    searchRow->addWidget(searchLabel, 0, 0);
    searchRow->addWidget(m_search, 0, 1);
    searchRow->addWidget(hint, 0, 2);
    searchRow->addWidget(quantityLabel, 1, 0);
    searchRow->addWidget(m_quantity, 1, 1);
    searchRow->addWidget(addButton, 1, 2);

    m_items = new DataGrid(this);
    m_items->setObjectName(QStringLiteral("grdItems"));
    m_items->setAccessibleName(QStringLiteral("消费项目（列表）"));
    // The mnemonic code is the one the item form keeps (ZJM).
    m_items->setColumns({{QStringLiteral("BH"), QStringLiteral("编号"), 36},
                         {QStringLiteral("PM"), QStringLiteral("名称"), 92},
                         {QStringLiteral("ZJM"), QStringLiteral("助记码"), 58},
                         {QStringLiteral("JJJ"), QStringLiteral("价格"), 51},
                         {QStringLiteral("DW"), QStringLiteral("单位"), 27}});
    m_items->setDataSet(&m_session->items());

    m_tree = new TstDBTree(&messagesOf(m_context), this);
    m_tree->setObjectName(QStringLiteral("treeItemTypes"));
    m_tree->setAccessibleName(QStringLiteral("消费项目（分类）"));
    m_tree->setHeaderHidden(true);
    // The tree builds its nodes keyed by Xiaoq_Name under ParentName, and shows and sorts them by
    // that same name.
    m_tree->setZncDataInfo({.KeyField = QStringLiteral("Xiaoq_Name"),
                            .UpKeyField = QStringLiteral("ParentName"),
                            .DisplayFields = QStringLiteral("Xiaoq_Name"),
                            .SortField = QStringLiteral("Xiaoq_Name")});
    m_tree->setZncSortType(TTreeSortType::tsSortByField);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pgItems"));
    m_pages->addTab(m_items, QStringLiteral("消费项目（列表）"));
    m_pages->addTab(m_tree, QStringLiteral("消费项目（分类）"));
    // The list page shows first; the tree stays empty until its page is chosen.
    m_pages->setCurrentIndex(0);

    auto *left = new QVBoxLayout;
    left->addLayout(searchRow);
    left->addWidget(m_pages);

    // Right half: the bill's lines of this table.
    m_tableLabel = new QLabel(m_session->tableLabel(), this);
    m_tableLabel->setObjectName(QStringLiteral("lblTable"));
    m_lines = new DataGrid(this);
    m_lines->setObjectName(QStringLiteral("grdLines"));
    tellGridErrors(*m_lines, messagesOf(m_context));
    m_lines->setAccessibleName(QStringLiteral("消费清单"));
    // Sorting by title is off, so the lines keep the order the session gives them.
    m_lines->setTitleSortEnabled(false);
    m_lines->setColumns({{QStringLiteral("CTBH"), QStringLiteral("餐台号"), 49},
                         {QStringLiteral("aPM"), QStringLiteral("商品名称"), 99},
                         {QStringLiteral("aDW"), QStringLiteral("单位"), 29},
                         {QStringLiteral("DJ"), QStringLiteral("单价"), 41},
                         {QStringLiteral("NSL"), QStringLiteral("折扣"), 33},
                         {QStringLiteral("SL"), QStringLiteral("数量"), 29},
                         {QStringLiteral("cJE"), QStringLiteral("金额"), 65},
                         {QStringLiteral("RQ"), QStringLiteral("消费时间"), 132},
                         {QStringLiteral("S1"), QStringLiteral("备注"), 83}});
    m_lines->setDataSet(&m_session->lines());

    QPushButton *deleteButton = commandButton(this, QStringLiteral("删除菜品"), QStringLiteral("btnDelete"));
    QPushButton *giftButton = commandButton(this, QStringLiteral("顾客赠菜"), QStringLiteral("btnGift"));
    QPushButton *transferButton = commandButton(this, QStringLiteral("菜品转台"), QStringLiteral("btnTransfer"));
    QPushButton *noteButton = commandButton(this, QStringLiteral("菜品备注"), QStringLiteral("btnNote"));
    // The save caption comes from the session rather than being fixed text, in the same way the
    // title depends on whether the order is a takeaway.
    m_save = commandButton(this, m_session->saveButtonCaption(), QStringLiteral("btnSave"));
    QPushButton *cancel = commandButton(this, QStringLiteral("取消"), QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {deleteButton, giftButton, transferButton, noteButton, m_save, cancel})
        buttons->addWidget(button);

    auto *right = new QVBoxLayout;
    right->addWidget(m_tableLabel);
    right->addWidget(m_lines);
    right->addLayout(buttons);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    // The search runs again on every change of the text, each run under the guard, so a failed
    // search leaves the box as typed.
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString &text) { guarded(m_context, [&] { m_session->search(text); }); });
    connect(addButton, &QPushButton::clicked, this, &TFrmCustXF::add);
    connect(m_items, &DataGrid::rowActivated, this, [this](int) { add(); });
    // The tree is loaded only when page 1 is shown; after the first success, loadTypeTree returns
    // at once.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 1)
            loadTypeTree();
    });
    connect(m_tree, &QTreeView::doubleClicked, this,
            [this](const QModelIndex &index) { activateTreeNode(m_tree->nodeAt(index)); });
    // Activating a line edits its note, the same as the 菜品备注 button.
    connect(m_lines, &DataGrid::rowActivated, this, [this](int) { editNote(); });
    connect(deleteButton, &QPushButton::clicked, this,
            [this] { guarded(m_context, [this] { m_session->deleteLine(); }); });
    connect(giftButton, &QPushButton::clicked, this, [this] { guarded(m_context, [this] { m_session->giftLine(); }); });
    connect(transferButton, &QPushButton::clicked, this, &TFrmCustXF::transfer);
    connect(noteButton, &QPushButton::clicked, this, &TFrmCustXF::editNote);
    connect(m_save, &QPushButton::clicked, this, &TFrmCustXF::save);
    // Cancel goes through reject(), which ends in done(), so the session is cancelled there.
    connect(cancel, &QPushButton::clicked, this, &TFrmCustXF::reject);

    resize(980, 520);
    m_search->setFocus();
}

TFrmCustXF::~TFrmCustXF()
{
    // The item list and the lines are shared datasets that outlive this window; the tree's rows
    // go back to the data module's pool.
    m_items->setDataSet(nullptr);
    m_lines->setDataSet(nullptr);
    m_tree->setDataSource(nullptr);
}

void TFrmCustXF::add()
{
    guarded(m_context, [this] { m_session->addItem(m_quantity->text()); });
}

void TFrmCustXF::loadTypeTree()
{
    // Once loaded, the tree is not read again while the dialog stays open.
    if (m_treeLoaded)
        return;
    if (!m_treeRows)
        m_treeRows = std::make_unique<ScratchLease>(m_context.data->borrowScratch());
    ClientDataSet &rows = **m_treeRows;
    // The command and the parameters are set afresh on the borrowed dataset before it is opened.
    rows.setCommandText(frontdesk::kTypeTree.sql());
    rows.clearParams();
    m_tree->setDataSource(&rows);
    try {
        rows.open();
    } catch (const DataError &error) {
        // The rows go back to the pool; the next showing of the page tries again.
        m_tree->setDataSource(nullptr);
        // Dropping the lease on failure means the next try starts from a fresh borrow.
        m_treeRows.reset();
        messagesOf(m_context).error(error.message());
        return;
    }
    m_treeLoaded = true;
    // Only the first top-level node is expanded, and only when the model has rows; an empty result
    // leaves the tree collapsed.
    if (m_tree->model() && m_tree->model()->rowCount() > 0)
        m_tree->expandNode(m_tree->nodeAt(m_tree->model()->index(0, 0)));
}

void TFrmCustXF::activateTreeNode(const DbTreeNode *node)
{
    // A dish is a node without children; its type is found by the same name in the item list
    // as it stands, so a dish the search has left out is not added.
    if (!node || !node->hasRecord() || node->hasChildren())
        return;
    guarded(m_context, [&] { m_session->addItemNamed(node->caption(), m_quantity->text()); });
}

void TFrmCustXF::editNote()
{
    ClientDataSet &lines = m_session->lines();
    // Without an open dataset or any lines there is no current line to annotate, so no dialog
    // opens.
    if (!lines.isActive() || lines.isEmpty())
        return;
    // The note dialog starts from the current line's name (aPM) and its note (S1). The session
    // writes the new note only after OK.
    TFrmCustBZ dialog(lines.asString(QStringLiteral("aPM")), lines.asString(QStringLiteral("S1")), this);
    if (showModal(*m_ui.windows, dialog))
        guarded(m_context, [&] { m_session->setNote(dialog.note()); });
}

void TFrmCustXF::transfer()
{
    ClientDataSet &lines = m_session->lines();
    if (!lines.isActive() || lines.isEmpty())
        return;
    // The line's amount as money: two decimals.
    TFrmCustZT dialog(
        m_session->tableBh(), Decimal::fromNumber(lines.asFloat(QStringLiteral("cJE"))).text(2),
        lines.asString(QStringLiteral("aPM")),
        [this](const QString &target) {
            bool done = false;
            guarded(m_context, [&] {
                done = m_session->transferLine(target) != ConsumptionSession::TransferOutcome::TargetMissing;
            });
            return done;
        },
        this);
    // The result is not read: a transfer that took place was already done through the callback.
    showModal(*m_ui.windows, dialog);
}

void TFrmCustXF::save()
{
    bool saved = false;
    // Any outcome other than Saved, or a failed step, leaves the dialog open with the lines as
    // they are.
    guarded(m_context, [&] { saved = m_session->save() == ConsumptionSession::SaveOutcome::Saved; });
    if (saved)
        accept();
}

void TFrmCustXF::done(int result)
{
    // Whatever closes the dialog, nothing typed here stays pending in the shared lines.
    m_session->cancel();
    TFrmRoot::done(result);
}

bool showConsumptionDialog(const UiContext &ui, const FrontDeskContext &context, const QString &tableBh,
                           const QString &billNumber, QWidget *parent)
{
    std::unique_ptr<TFrmCustXF> dialog;
    // made stays false when construction throws inside the guard, so showModal is never reached
    // with an empty pointer.
    bool made = false;
    guarded(context, [&] {
        // The wait cursor covers the session's begin() inside the constructor and is restored
        // before the dialog is shown.
        WaitCursor busy;
        dialog = std::make_unique<TFrmCustXF>(ui, context, tableBh, billNumber, parent);
        made = true;
    });
    return made && showModal(*ui.windows, *dialog);
}

bool runConsumptionDialog(const UiContext &ui, const FrontDeskContext &context, const std::optional<TableRow> &selected,
                          QWidget *parent)
{
    // mayAdd checks the selection first. Only after it passes is `selected` read, and its bh and
    // its bill number djbh go to the dialog.
    if (!ConsumptionSession::mayAdd(context, selected))
        return false;
    return showConsumptionDialog(ui, context, selected->bh, selected->djbh, parent);
}

}  // namespace zq::client
