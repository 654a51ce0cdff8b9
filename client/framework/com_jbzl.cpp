/*
 * A master-data list window: a banner, a toolbar of QActions, an optional category tree, a data
 * grid and a status tab bar. On first show, FormCreate sizes the window and chooses whether to
 * show the tree. FormShow then takes the grid's dataset, swaps in its own onNewRecord and
 * afterScroll handlers while keeping the rest, and opens it. Actions run through guarded, and
 * SetButton re-enables them from per-action lock marks and from whether the dataset has rows.
 * Every key passes through FormKeyDown, which maps keys to actions, and closing or destruction
 * hands the handlers back and closes the datasets.
 */
#include "client/framework/com_jbzl.h"
#include "client/framework/wait_cursor.h"

#include "client/data/data_module.h"
#include "client/data/formats.h"
#include "client/data/messages.h"
#include "client/framework/com_edit.h"
#include "client/framework/data_grid.h"
#include "client/framework/db_tree.h"
#include "client/framework/field_binding.h"
#include "client/framework/grid_actions.h"
#include "client/framework/key_preview.h"
#include "client/framework/safe_application.h"
#include "client/session/core/global.h"
#include "client/session/core/open_windows.h"
#include "client/session/core/session_records.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zq::client {

namespace {

// Windows whose title contains this text get the master-data layout in FormShow and may export SQL
// text.
const QString kMasterData = QStringLiteral("资料");
const QString kNoTableName = QStringLiteral("没有指定数据表的名称,数据不能导出为文本文件！");
// Fixed width of the tree panel, in pixels.
constexpr int kLeftPanelWidth = 185;

// Compares only Shift, Ctrl and Alt, so the keypad flag or Meta does not prevent a match.
bool isAltered(const QKeyEvent &key, Qt::KeyboardModifiers wanted)
{
    const Qt::KeyboardModifiers mods = key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    return mods == wanted;
}

bool isEnter(const QKeyEvent &key) { return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter; }

// The field names of a totals list, upper case: "JE;sl;" gives {"JE", "SL"}.
QSet<QString> totalFieldNames(const QString &totalFields)
{
    QSet<QString> names;
    for (const QString &name : totalFields.split(QLatin1Char(';'))) {
        if (!name.trimmed().isEmpty())
            names.insert(name.trimmed().toUpper());
    }
    return names;
}

}  // namespace

// An empty list sums every visible numeric data column, "EMPTY" in any letter case sums none, and
// any other list sums only the named fields, ignoring case. Example: "" becomes ";" (all), "empty"
// becomes "empty;" (none), and "JE" becomes "JE;" (only JE).
QString listTotalsText(const DataGrid &grid, ClientDataSet &dataSet, const QString &totalFields)
{
    QString fields = totalFields;
    if (!fields.endsWith(QLatin1Char(';')))
        fields += QLatin1Char(';');
    const bool none = fields.compare(QLatin1String("EMPTY;"), Qt::CaseInsensitive) == 0;
    const bool all = fields == QLatin1String(";");
    const QSet<QString> chosen = totalFieldNames(fields);

    // Fetching every row first makes recordCount and valueAt cover the whole result, not just the
    // rows loaded so far.
    dataSet.fetchAll();
    const int rows = dataSet.recordCount();
    QString text = QStringLiteral("总记录数 : %1").arg(rows);
    const QTableView *view = grid.view();
    const QString format = dataSet.numericDisplayFormat();
    for (int column = 0; column < grid.columnCount(); ++column) {
        const GridColumn c = grid.column(column);
        // Columns that are hidden or have zero width get no total.
        if (!c.visible || view->isColumnHidden(column) || view->columnWidth(column) <= 0)
            continue;
        const int field = dataSet.fieldIndex(c.fieldName);
        if (field < 0)
            continue;
        const Field &description = dataSet.field(field);
        // Only numeric stored data fields are summed; calculated and other kinds are skipped.
        if (!description.isNumeric() || description.kind != FieldKind::Data)
            continue;
        if (none || (!all && !chosen.contains(description.name.toUpper())))
            continue;
        double sum = 0;
        for (int row = 0; row < rows; ++row)
            sum += dataSet.valueAt(row, field).toDouble();
        // Without a display format, up to 15 significant digits are printed; for example 1234.5
        // prints as "1234.5".
        const QString sumText = format.isEmpty() ? QString::number(sum, 'g', 15) : formatFloat(sum, format);
        // Each total starts a new paragraph labelled with the column title, or with the field name
        // when the title is empty. Example: "总记录数 : 3", then a blank line and "金额 : 12.5".
        text += QStringLiteral("\n\n%1 : %2").arg(c.title.isEmpty() ? c.fieldName : c.title, sumText);
    }
    return text;
}

TfrmComJbzl::TfrmComJbzl(const UiContext &ui, QWidget *parent) : QDialog(parent), m_ui(ui)
{
    setModal(true);
    m_source = new DataSource(this);
    // Field changes reported by the data source go to the sDataChange hook, which does nothing
    // here.
    connect(m_source, &DataSource::dataChange, this, [this](const QString &fieldName) { sDataChange(fieldName); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("lblTitle"));
    m_banner->setStyleSheet(QStringLiteral("QLabel { color: purple; font-weight: bold; font-size: 14pt;"
                                           " padding: 6px 12px; background: #f4f0fa; }"));
    layout->addWidget(m_banner);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_toolBar);

    // Actions in toolbar order; the toolbar shows the short caption, menus the long one.
    m_aModify = makeAction(QStringLiteral("打开(&M)"), QStringLiteral("打开"));
    m_aNew = makeAction(QStringLiteral("增加(&A)"), QStringLiteral("增加"));
    m_aDel = makeAction(QStringLiteral("删除(&D)"), QStringLiteral("删除"));
    m_aSearch = makeAction(QStringLiteral("查找"), QStringLiteral("查找"));
    m_aAll = makeAction(QStringLiteral("过滤"), QStringLiteral("过滤"));
    m_aPrint = makeAction(QStringLiteral("打印(&P)"), QStringLiteral("打印"));
    m_aTotal = makeAction(QStringLiteral("统计(&T)"), QStringLiteral("统计"));
    m_aExportExcel = makeAction(QStringLiteral("导出为Excel"));
    m_aExportSql = makeAction(QStringLiteral("导出为SQL文本"));
    m_aSelect = makeAction(QStringLiteral("选中"), QStringLiteral("选中"));
    m_aExit = makeAction(QStringLiteral("返回"), QStringLiteral("退出"));
    m_aPreview = makeAction(QStringLiteral("预览"));
    m_aRefresh = makeAction(QStringLiteral("刷新(&R)"));
    m_aPrinterSetup = makeAction(QStringLiteral("打印设置(&S)"));
    m_aSetColumn = makeAction(QStringLiteral("栏目布局(&O)"));
    m_aSetSort = makeAction(QStringLiteral("数据排序(&S)"));

    for (QAction *action : {m_aModify, m_aNew, m_aDel, m_aSearch, m_aAll, m_aPrint, m_aTotal})
        m_toolBar->addAction(action);
    // An instant-popup button that offers both export actions from one toolbar slot.
    m_exportButton = new QToolButton(m_toolBar);
    m_exportButton->setObjectName(QStringLiteral("btnExport"));
    m_exportButton->setText(QStringLiteral("导出"));
    m_exportButton->setPopupMode(QToolButton::InstantPopup);
    auto *exportMenu = new QMenu(m_exportButton);
    exportMenu->addAction(m_aExportExcel);
    exportMenu->addAction(m_aExportSql);
    m_exportButton->setMenu(exportMenu);
    m_toolBar->addWidget(m_exportButton);
    m_toolBar->addAction(m_aSelect);
    m_toolBar->addAction(m_aExit);

    // Hidden at first; subclasses and the show rules bring them out.
    for (QAction *action :
         {m_aDel, m_aTotal, m_aSelect, m_aExportSql, m_aRefresh, m_aPrinterSetup, m_aSetColumn, m_aSetSort})
        action->setVisible(false);

    auto *body = new QHBoxLayout;
    body->setSpacing(2);
    m_leftPanel = new QWidget(this);
    m_leftPanel->setObjectName(QStringLiteral("pnlLeft"));
    m_leftPanel->setFixedWidth(kLeftPanelWidth);
    auto *leftLayout = new QVBoxLayout(m_leftPanel);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_leftHeader = new QLabel(m_leftPanel);
    m_leftHeader->setObjectName(QStringLiteral("lblTree"));
    m_leftHeader->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; padding: 3px; }"));
    // The tree receives the message service so it can report its own errors.
    m_tree = new TstDBTree(m_ui.messages, m_leftPanel);
    m_tree->setObjectName(QStringLiteral("Tree"));
    {
        const QStyle *style = this->style();
        const QIcon open = style->standardIcon(QStyle::SP_DirOpenIcon);
        const QIcon closed = style->standardIcon(QStyle::SP_DirClosedIcon);
        const QIcon leaf = style->standardIcon(QStyle::SP_FileIcon);
        m_tree->setImages({open, closed, leaf, leaf});
    }
    leftLayout->addWidget(m_leftHeader);
    leftLayout->addWidget(m_tree, 1);
    body->addWidget(m_leftPanel);
    // Hidden until FormCreate decides whether this window uses the tree.
    m_leftPanel->hide();

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    if (m_ui.messages)
        tellGridErrors(*m_grid, *m_ui.messages);
    body->addWidget(m_grid, 1);
    layout->addLayout(body, 1);

    m_statusTabs = new QTabBar(this);
    m_statusTabs->setObjectName(QStringLiteral("tabStatus"));
    m_statusTabs->setShape(QTabBar::RoundedSouth);
    m_statusTabs->addTab(QStringLiteral("全部"));
    m_statusTabs->addTab(QStringLiteral("草稿"));
    m_statusTabs->addTab(QStringLiteral("审核"));
    layout->addWidget(m_statusTabs);

    // The grid's context menu.
    QTableView *view = m_grid->view();
    // The context menu lists the actions added to the view; hidden ones do not appear.
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction *action :
         {m_aNew, m_aModify, m_aDel, m_aTotal, m_aRefresh, m_aSetColumn, m_aSetSort, m_aSearch, m_aAll})
        view->addAction(action);

    // Each action runs inside guarded, so a failure is reported by the message service instead of
    // leaving the slot.
    connect(m_aModify, &QAction::triggered, this, [this] { guarded([this] { aModifyExecute(); }); });
    connect(m_aNew, &QAction::triggered, this, [this] { guarded([this] { aNewExecute(); }); });
    connect(m_aDel, &QAction::triggered, this, [this] { guarded([this] { aDelExecute(); }); });
    connect(m_aSearch, &QAction::triggered, this, [this] { guarded([this] { aSearchExecute(); }); });
    connect(m_aAll, &QAction::triggered, this, [this] { guarded([this] { aAllExecute(); }); });
    connect(m_aPrint, &QAction::triggered, this, [this] { guarded([this] { aPrintExecute(); }); });
    connect(m_aTotal, &QAction::triggered, this, [this] { guarded([this] { aTotalExecute(); }); });
    connect(m_aExit, &QAction::triggered, this, [this] { guarded([this] { aExitExecute(); }); });
    connect(m_aPreview, &QAction::triggered, this, [this] { guarded([this] { aPreviewExecute(); }); });
    connect(m_aRefresh, &QAction::triggered, this, [this] { guarded([this] { aRefreshExecute(); }); });
    connect(m_aPrinterSetup, &QAction::triggered, this, [this] { guarded([this] { aPrinterSetupExecute(); }); });
    connect(m_aSetColumn, &QAction::triggered, this, [this] { guarded([this] { aSetColumnExecute(); }); });
    connect(m_aSetSort, &QAction::triggered, this, [this] { guarded([this] { aSetSortExecute(); }); });
    connect(m_aExportExcel, &QAction::triggered, this, [this] { guarded([this] { exportToSpreadsheet(); }); });
    connect(m_aExportSql, &QAction::triggered, this, [this] { guarded([this] { exportToSqlText(); }); });
    connect(m_aSelect, &QAction::triggered, this, [this] { guarded([this] { selectAndClose(); }); });
    connect(view, &QTableView::doubleClicked, this, [this](const QModelIndex &index) { onGridDoubleClicked(index); });
    // Switching a status tab reopens the dataset; the base OpenDataSet does not read the tab
    // index.
    connect(m_statusTabs, &QTabBar::currentChanged, this, [this] { guarded([this] { OpenDataSet(); }); });
    connect(m_tree, &QTreeView::clicked, this, [this](const QModelIndex &index) { onTreeClicked(index); });

    m_keys = new KeyPreview(this, [this](QKeyEvent &key, QWidget *target) { return FormKeyDown(key, target); });
}

TfrmComJbzl::~TfrmComJbzl()
{
    // The handlers and datasets are handed back before the grid and tree detach from them.
    handBack();
    m_grid->setDataSet(nullptr);
    m_tree->setDataSource(nullptr);
}

QAction *TfrmComJbzl::makeAction(const QString &text, const QString &toolbarText)
{
    auto *action = new QAction(text, this);
    // No shortcuts: the window sees every key first and dispatches it itself (FormKeyDown), so
    // that a key means the same whichever control has the focus.
    if (!toolbarText.isEmpty())
        action->setIconText(toolbarText);
    return action;
}

QToolButton *TfrmComJbzl::toolButton(QAction *action) const
{
    // Returns null when the action has no toolbar button, such as actions that only appear in
    // menus.
    return qobject_cast<QToolButton *>(m_toolBar->widgetForAction(action));
}

void TfrmComJbzl::setEditForm(std::unique_ptr<TfrmComEdit> form) { m_editForm = std::move(form); }

// A nonzero mark keeps the action disabled whenever SetButton runs; an action with no mark reads
// as 0.
void TfrmComJbzl::setActionLock(QAction *action, int mark) { m_locks.insert(action, mark); }

int TfrmComJbzl::actionLock(QAction *action) const { return m_locks.value(action, 0); }

bool TfrmComJbzl::guarded(const std::function<void()> &step) { return runGuarded(m_ui.messages, step); }

void TfrmComJbzl::showMessage(const QString &text)
{
    // Without a message service, the message is dropped.
    if (m_ui.messages)
        m_ui.messages->show({text, QString(), MessageIcon::None, MessageButton::Ok});
}

// ---- select mode

void TfrmComJbzl::SetSelectMode(bool on)
{
    m_selectMode = on;
    if (on) {
        m_aSelect->setVisible(true);
        m_aSelect->setIconText(QStringLiteral("选中退出"));
        m_aExit->setIconText(QStringLiteral("取消退出"));
    }
}

void TfrmComJbzl::selectAndClose()
{
    // The flag is set and the subclass reads the chosen row through GetSearchModalValue before the
    // dialog accepts.
    m_selected = true;
    GetSearchModalValue();
    accept();
}

void TfrmComJbzl::onGridDoubleClicked(const QModelIndex &index)
{
    // The clicked row becomes current first, so that selecting or modifying acts on it.
    if (index.isValid() && index.row() != m_grid->currentRow())
        m_grid->setCurrentRow(index.row());
    if (m_selectMode)
        guarded([this] { selectAndClose(); });
    else if (m_aModify->isEnabled())
        m_aModify->trigger();
}

// ---- creating, showing, closing

void TfrmComJbzl::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs once for the lifetime of the window; m_created is never cleared.
    if (m_created)
        return;
    m_created = true;
    // FormCreate and FormShow are guarded separately, so a failure in FormCreate still lets
    // FormShow run.
    guarded([this] { FormCreate(); });
    guarded([this] { FormShow(); });
}

void TfrmComJbzl::FormCreate()
{
    WaitCursor wait;
    m_grid->setFooterVisible(false);
    applyListFooterRule(*m_grid, windowTitle());
    // The size comes from the app when there is one, otherwise from a default TNetCardInfo.
    const QSize size = m_ui.app ? m_ui.app->listWindowSize() : TNetCardInfo().listWindowSize();
    resize(size);
    m_leftPanel->hide();
    // The tree panel appears for the window named "frmHp", or for windows whose title contains
    // "员工" or "人事".
    if (objectName() == QLatin1String("frmHp")) {
        m_leftHeader->setText(QStringLiteral(" 货品类别"));
        m_leftPanel->show();
    } else if (windowTitle().contains(QStringLiteral("员工")) || windowTitle().contains(QStringLiteral("人事"))) {
        m_leftHeader->setText(QStringLiteral("  所有部门"));
        m_leftPanel->show();
    }
}

void TfrmComJbzl::FormShow()
{
    // Master-data and selection windows hide the tabs and the banner, warn when no table name is
    // set, show export SQL and delete, and relabel modify as "编辑".
    if (windowTitle().contains(kMasterData) || windowTitle().contains(QStringLiteral("选择"))) {
        m_statusTabs->hide();
        m_banner->hide();
        if (m_tableName.isEmpty())
            showMessage(kNoTableName);
        m_aExportSql->setVisible(true);
        m_aDel->setVisible(true);
        m_aModify->setIconText(QStringLiteral("编辑"));
    }
    // SetTreeParam runs before the dataset is taken, so a subclass can set up the tree first.
    SetTreeParam();
    m_banner->setText(windowTitle());

    // The dataset is whatever was given to the grid before the window was first shown.
    m_dataSet = m_grid->dataSet();
    if (!m_dataSet) {
        if (m_ui.messages)
            m_ui.messages->error(QStringLiteral("没有设置数据集！"), QStringLiteral("出错提示"));
        return;
    }
    // The window's set starts as a copy of the saved one, so handlers other than these two stay in
    // place.
    m_savedEvents = m_dataSet->events();
    m_eventsTaken = true;
    DataSetEvents own = m_savedEvents;
    own.onNewRecord = [this](ClientDataSet &dataSet) { dsOnNewRecord(dataSet); };
    own.afterScroll = [this](ClientDataSet &dataSet) { dsAfterScroll(dataSet); };
    m_dataSet->setEvents(own);
    m_source->setDataSet(m_dataSet);

    {
        WaitCursor wait;
        // OpenDataSet is guarded on its own, so a failed open still lets the focus move and the
        // window register.
        guarded([this] { OpenDataSet(); });
    }
    // A non-empty tooltip replaces the title after the open; the banner keeps the earlier title.
    if (!toolTip().isEmpty())
        setWindowTitle(toolTip());
    m_grid->view()->setFocus();
    FormActivate();
}

void TfrmComJbzl::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Reactivating the window between creation and close registers its caption again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_created && !m_closed)
        FormActivate();
}

void TfrmComJbzl::FormActivate()
{
    if (!m_ui.global)
        return;
    // The caption is remembered so that handBack unregisters the same text, even if the title
    // changes later.
    m_registeredCaption = windowTitle();
    m_ui.global->ShowMDIWindowObj().windowShown(m_registeredCaption);
}

void TfrmComJbzl::done(int result)
{
    // m_closed makes FormClose run only once, however often done is called.
    if (!m_closed) {
        m_closed = true;
        guarded([this] { FormClose(); });
    }
    QDialog::done(result);
}

void TfrmComJbzl::FormClose() { handBack(); }

void TfrmComJbzl::handBack()
{
    // m_dataSet is cleared before the close, so later calls such as the destructor or OpenDataSet
    // find nothing to hand back or reopen.
    if (m_dataSet) {
        if (m_eventsTaken)
            m_dataSet->setEvents(m_savedEvents);
        m_eventsTaken = false;
        m_source->setDataSet(nullptr);
        ClientDataSet *dataSet = m_dataSet;
        m_dataSet = nullptr;
        dataSet->close();
    }
    if (ClientDataSet *treeData = m_tree->DataSource(); treeData && treeData->isActive())
        treeData->close();
    // A null caption means nothing was registered, so nothing is unregistered.
    if (m_ui.global && !m_registeredCaption.isNull()) {
        m_ui.global->ShowMDIWindowObj().windowClosed(m_registeredCaption);
        m_registeredCaption = QString();
    }
}

void TfrmComJbzl::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

// The toolbar spans the window by its layout.
void TfrmComJbzl::FormResize() {}

// ---- the subclass's hooks

void TfrmComJbzl::SetTreeParam() {}
void TfrmComJbzl::dsOnNewRecord(ClientDataSet &) {}
void TfrmComJbzl::dsAfterScroll(ClientDataSet &) {}
void TfrmComJbzl::sDataChange(const QString &) {}
void TfrmComJbzl::GetSearchModalValue() {}
void TfrmComJbzl::TreeNodeSelected(bool) {}
void TfrmComJbzl::aPrinterSetupExecute() {}
void TfrmComJbzl::aSetColumnExecute() {}
void TfrmComJbzl::aSetSortExecute() {}

void TfrmComJbzl::SetButton()
{
    // Example: with no lock mark and at least one row, modify and delete are enabled; with an
    // empty or closed dataset they stay disabled whatever their mark.
    const bool hasRows = m_dataSet && m_dataSet->isActive() && !m_dataSet->isEmpty();
    m_aPrint->setEnabled(actionLock(m_aPrint) == 0);
    // Preview follows print's enabled state.
    m_aPreview->setEnabled(m_aPrint->isEnabled());
    m_aNew->setEnabled(actionLock(m_aNew) == 0);
    m_aModify->setEnabled(actionLock(m_aModify) == 0 && hasRows);
    m_aDel->setEnabled(actionLock(m_aDel) == 0 && hasRows);
    m_aTotal->setEnabled(actionLock(m_aTotal) == 0);
}

void TfrmComJbzl::OpenDataSet()
{
    if (!m_dataSet)
        return;
    {
        WaitCursor wait;
        // Closing and then opening runs the query again.
        m_dataSet->close();
        m_dataSet->open();
    }
    SetButton();
}

void TfrmComJbzl::LoadEditForm(const QString &mode)
{
    if (m_editForm) {
        // The edit form gets the list dataset only when its data source has none of its own.
        if (!m_editForm->dataSource()->dataSet())
            m_editForm->setDataSet(m_dataSet);
        m_editForm->setMode(mode);
        m_ui.windows->exec(*m_editForm);
        // The form is used once and then freed, so later add or modify calls open nothing until
        // setEditForm supplies another form.
        m_editForm.reset();
    }
    SetButton();
}

// ---- actions

void TfrmComJbzl::aPreviewExecute() { close(); }
void TfrmComJbzl::aExitExecute() { close(); }

void TfrmComJbzl::aPrintExecute() { previewGrid(*m_grid, windowTitle(), m_ui, this, m_previewPrinter); }

void TfrmComJbzl::aNewExecute()
{
    // The mode is "A" when the add action's tooltip is "A"; otherwise it is "I".
    LoadEditForm(m_aNew->toolTip() == QLatin1String("A") ? QStringLiteral("A") : QStringLiteral("I"));
}

void TfrmComJbzl::aModifyExecute()
{
    // The enabled check also covers direct calls and the Enter key, not only toolbar clicks.
    if (m_aModify->isEnabled())
        LoadEditForm(QStringLiteral("M"));
}

bool TfrmComJbzl::confirmDelete()
{
    const QString caption = QStringLiteral("资料删除");
    // With no current row, an error is shown and nothing is asked.
    if (!m_dataSet || !m_dataSet->isActive() || m_dataSet->isEmpty()) {
        m_ui.messages->error(QStringLiteral("请选择左边网格内一条记录！"), caption);
        return false;
    }
    return m_ui.messages->question(QStringLiteral("确定要删除此项资料吗?"), caption,
                                   MessageButton::Yes | MessageButton::No, MessageButton::No)
        == MessageButton::Yes;
}

void TfrmComJbzl::aDelExecute()
{
    if (!confirmDelete())
        return;
    m_dataSet->remove();
    // No error limit of its own: refused rows go through the dataset's reconcile handling.
    static_cast<void>(m_dataSet->applyUpdates(-1));
    SetButton();
}

void TfrmComJbzl::aTotalExecute()
{
    // Runs only while the focus is inside the grid and the dataset is active.
    if (!gridHasFocus() || !m_dataSet || !m_dataSet->isActive())
        return;
    QString text;
    {
        WaitCursor wait;
        // Only stored fields are summed, so the calculated-fields handler has nothing to add; it
        // stays attached so that the rows fetched now get their calculated values like any other.
        text = listTotalsText(*m_grid, *m_dataSet, m_totalFields);
    }
    m_ui.messages->show({text, QStringLiteral("资料统计"), MessageIcon::None, MessageButton::Ok});
}

void TfrmComJbzl::aRefreshExecute()
{
    if (!m_dataSet)
        return;
    WaitCursor wait;
    m_dataSet->close();
    m_dataSet->open();
    SetButton();
}

void TfrmComJbzl::aSearchExecute() { findInGrid(m_ui, *m_grid, m_dataSet, this); }

void TfrmComJbzl::aAllExecute()
{
    // SetButton runs only when filterGrid returns true.
    if (filterGrid(m_ui, *m_grid, m_dataSet, m_filterMemory, this))
        SetButton();
}

void TfrmComJbzl::exportToSpreadsheet() { exportGridWithDialog(*m_grid, windowTitle(), m_ui, this); }

void TfrmComJbzl::exportToSqlText()
{
    if (!windowTitle().contains(kMasterData)) {
        showMessage(QStringLiteral("只有基础资料才能导出为文本文件！"));
        return;
    }
    exportTableScriptWithDialog(m_ui, this, windowTitle(), m_tableName, m_dataSet);
}

// ---- keys

bool TfrmComJbzl::gridHasFocus() const
{
    const QWidget *focus = focusWidget();
    // True when the grid or any of its child widgets holds the focus.
    return focus && (focus == m_grid || m_grid->isAncestorOf(focus));
}

bool TfrmComJbzl::runActionKey(QAction *action)
{
    // Refresh has no button and answers its key always. Any other action answers only while its
    // button is shown and enabled (a hidden QAction is disabled as well).
    if (action == m_aRefresh) {
        guarded([this] { aRefreshExecute(); });
        return true;
    }
    // A disabled action reports the key as not consumed, so the key reaches the focused control.
    if (!action->isEnabled())
        return false;
    action->trigger();
    return true;
}

void TfrmComJbzl::scrollGridColumns(int step)
{
    QTableView *view = m_grid->view();
    QHeaderView *header = view->horizontalHeader();
    const int count = header->count();
    if (count == 0)
        return;
    // visualIndexAt(0) is the leftmost visible column. Example: leftmost visual 3 and step -1 give
    // 2; the result is clamped to the range 0 to count − 1.
    int visual = header->visualIndexAt(0);
    if (visual < 0)
        visual = 0;
    visual = qBound(0, visual + step, count - 1);
    const int logical = header->logicalIndex(visual);
    QScrollBar *bar = view->horizontalScrollBar();
    // In per-item mode the scroll bar counts columns; otherwise it counts pixels, taken from the
    // section's position.
    if (view->horizontalScrollMode() == QAbstractItemView::ScrollPerItem)
        bar->setValue(visual);
    else
        bar->setValue(header->sectionPosition(logical));
}

bool TfrmComJbzl::FormKeyDown(QKeyEvent &key, QWidget *target)
{
    // Ctrl+F in either case, Shift or Caps Lock.
    if (key.key() == Qt::Key_F
        && (isAltered(key, Qt::ControlModifier) || isAltered(key, Qt::ControlModifier | Qt::ShiftModifier)))
        return runActionKey(m_aSearch);
    // True when the key is aimed at the grid or one of its child widgets.
    const bool onGrid = target && (target == m_grid || m_grid->isAncestorOf(target));
    if (onGrid && isAltered(key, Qt::NoModifier)) {
        switch (key.key()) {
        case Qt::Key_Left:
            scrollGridColumns(-1);
            return true;
        case Qt::Key_Right:
            scrollGridColumns(1);
            return true;
        case Qt::Key_Delete:
            // Delete on the grid is consumed even when delete is disabled, so the grid never
            // receives it.
            runActionKey(m_aDel);
            return true;
        default:
            break;
        }
    }
    if (isAltered(key, Qt::NoModifier)) {
        // Enter opens the current row wherever the focus is.
        if (isEnter(key))
            return runActionKey(m_aModify);
        switch (key.key()) {
        case Qt::Key_Insert:
            return runActionKey(m_aNew);
        case Qt::Key_F3:
            return runActionKey(m_aSearch);
        case Qt::Key_F5:
            return runActionKey(m_aRefresh);
        case Qt::Key_F6:
            return runActionKey(m_aTotal);
        case Qt::Key_Escape:
            // Escape runs the exit action, which closes the window.
            return runActionKey(m_aExit);
        default:
            break;
        }
    }
    if (isAltered(key, Qt::ControlModifier)) {
        switch (key.key()) {
        // Ctrl+Delete deletes from anywhere in the window, not only from the grid.
        case Qt::Key_Delete:
            return runActionKey(m_aDel);
        case Qt::Key_A:
            return runActionKey(m_aAll);
        case Qt::Key_P:
            return runActionKey(m_aPrint);
        default:
            break;
        }
    }
    return false;
}

// ---- the category tree

void TfrmComJbzl::onTreeClicked(const QModelIndex &index)
{
    const DbTreeNode *node = m_tree->nodeAt(index);
    if (!node)
        return;
    const DbTreeModel &nodes = m_tree->nodes();
    // Clicking the only top-level node calls TreeNodeSelected(true); any other node with a key
    // value calls TreeNodeSelected(false); nodes without a key value are ignored.
    if (!node->parent() && nodes.topLevelCount() == 1 && nodes.topLevelNode(0) == node)
        guarded([this] { TreeNodeSelected(true); });
    else if (!m_tree->GetKeyValue(node).isEmpty())
        guarded([this] { TreeNodeSelected(false); });
}

// ---- the variant

TfrmComLbzl::TfrmComLbzl(const UiContext &ui, QWidget *parent) : TfrmComJbzl(ui, parent)
{
    aModify()->setIconText(QStringLiteral("编辑"));
    m_aList = new QAction(QStringLiteral("资料列表(&I)"), this);
    m_aList->setIconText(QStringLiteral(" 列表 "));
    m_aList->setVisible(false);
    // The list action starts hidden and is placed on the toolbar just before modify.
    toolBar()->insertAction(aModify(), m_aList);
}

TfrmComLbzl::~TfrmComLbzl() = default;

}  // namespace zq::client
