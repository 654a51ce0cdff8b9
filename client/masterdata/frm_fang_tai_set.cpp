/*
 * Edits room types and tables through two grids bound to the data module's shared CY_House and
 * CY_HouseTable datasets. On the first show the rooms are read once; the tables are read with
 * whichever statement and parameters are current, either all tables or the last clicked room's.
 * The button handlers tell the room grid from the table grid by the button that was clicked, and
 * each runs through guarded, which hands it to runGuarded with the window's messages. Edits open
 * TfrmHouseEdit or TfrmHouseTableEdit on the same shared dataset. Deletes remove the current
 * record locally, ask RoomsAndTables to write it, and cancel the local change if the write is
 * refused.
 */
#include "client/masterdata/frm_fang_tai_set.h"
#include "client/framework/safe_application.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/data/services.h"
#include "client/framework/data_grid.h"
#include "client/framework/field_binding.h"
#include "client/framework/wait_cursor.h"
#include "client/masterdata/operations/rooms_and_tables.h"
#include "client/masterdata/operations/statements.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace zq::client {

using namespace masterdata;

namespace {

// The caption shared by both delete confirmations.
const QString kDeleteCaption = QStringLiteral("资料删除");

}  // namespace

// ---- the setup window

TFrmFangTaiSet::TFrmFangTaiSet(UiContext &context, QWidget *parent) : TFrmRoot(parent), m_context(context)
{
    setObjectName(QStringLiteral("FrmFangTaiSet"));
    setWindowTitle(QStringLiteral("房台设置"));
    resize(760, 560);

    auto *pages = new QTabWidget(this);
    auto *page = new QWidget(pages);
    pages->addTab(page, QStringLiteral("房间台位设置"));
    auto *grid = new QGridLayout(page);

    m_rooms = new DataGrid(page);
    m_rooms->setObjectName(QStringLiteral("DBGridRoom"));
    m_rooms->setAccessibleName(QStringLiteral("房间类型"));
    m_rooms->setColumns({GridColumn(QStringLiteral("MC"), QStringLiteral("房间类型"), 200)});
    m_tables = new DataGrid(page);
    m_tables->setObjectName(QStringLiteral("DBGridTable"));
    m_tables->setAccessibleName(QStringLiteral("餐桌"));
    m_tables->setColumns({
        GridColumn(QStringLiteral("housemc"), QStringLiteral("房间类型"), 120),
        GridColumn(QStringLiteral("BH"), QStringLiteral("餐桌编号"), 90),
        GridColumn(QStringLiteral("Status"), QStringLiteral("状态"), 70),
        GridColumn(QStringLiteral("LowAmount"), QStringLiteral("最低消费"), 80),
        GridColumn(QStringLiteral("SL"), QStringLiteral("容纳人数"), 70),
    });
    if (context.messages) {
        // Grid errors are reported only when there is a messages object to show them.
        tellGridErrors(*m_rooms, *context.messages);
        tellGridErrors(*m_tables, *context.messages);
    }

    auto button = [this, page](const char *name, const QString &text) {
        auto *b = new QPushButton(text, page);
        b->setObjectName(QString::fromLatin1(name));
        // With autoDefault off, a focused button does not become the one that Enter presses.
        b->setAutoDefault(false);
        return b;
    };
    m_addRoom = button("btnAddRoom", QStringLiteral("添加房间类型"));
    m_editRoom = button("btnEditRoom", QStringLiteral("修改房间类型"));
    m_deleteRoom = button("btnDeleteRoom", QStringLiteral("删除房间类型"));
    m_addTable = button("btnAddTable", QStringLiteral("添加餐桌"));
    m_editTable = button("btnEditTable", QStringLiteral("修改餐桌"));
    m_deleteTable = button("btnDeleteTable", QStringLiteral("删除餐桌"));

    auto *roomButtons = new QVBoxLayout;
    roomButtons->addWidget(m_addRoom);
    roomButtons->addWidget(m_editRoom);
    roomButtons->addWidget(m_deleteRoom);
    roomButtons->addStretch();
    auto *tableButtons = new QVBoxLayout;
    tableButtons->addWidget(m_addTable);
    tableButtons->addWidget(m_editTable);
    tableButtons->addWidget(m_deleteTable);
    tableButtons->addStretch();
    grid->addWidget(m_rooms, 0, 0);
    grid->addLayout(roomButtons, 0, 1);
    grid->addWidget(m_tables, 1, 0);
    grid->addLayout(tableButtons, 1, 1);
    grid->setRowStretch(0, 2);
    grid->setRowStretch(1, 3);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages);

    for (QPushButton *b : {m_addRoom, m_addTable})
        connect(b, &QPushButton::clicked, this, [this, b] { addClick(b); });
    for (QPushButton *b : {m_editRoom, m_editTable})
        connect(b, &QPushButton::clicked, this, [this, b] { editClick(b); });
    for (QPushButton *b : {m_deleteRoom, m_deleteTable})
        connect(b, &QPushButton::clicked, this, [this, b] { deleteClick(b); });
    // A mouse click on a room; the keyboard moving through the rooms does not reload.
    connect(m_rooms->view(), &QTableView::clicked, this,
            [this](const QModelIndex &index) { roomClicked(index.row()); });

    // The grids are bound only when a data module exists; the table statement below is set either
    // way.
    if (context.data) {
        m_rooms->setDataSet(&context.data->CY_House());
        m_tables->setDataSet(&context.data->CY_HouseTable());
    }
    // The board starts with all tables, and empty parameters, until a room is clicked.
    m_tablesStatement = kTableList.sql();
}

TFrmFangTaiSet::~TFrmFangTaiSet()
{
    // The datasets belong to the data module, so the grids are detached from them first.
    m_rooms->setDataSet(nullptr);
    m_tables->setDataSet(nullptr);
}

bool TFrmFangTaiSet::guarded(const std::function<void()> &step) { return runGuarded(m_context.messages, step); }

void TFrmFangTaiSet::showEvent(QShowEvent *event)
{
    TFrmRoot::showEvent(event);
    // Spontaneous shows, such as a restore, and every show after the first are skipped, so
    // FormShow runs once.
    if (event->spontaneous() || m_shown)
        return;
    m_shown = true;
    guarded([this] { FormShow(); });
}

void TFrmFangTaiSet::FormShow()
{
    if (!m_context.data)
        return;
    WaitCursor wait;
    // A failed room read is reported, but the tables are still read.
    if (!reloadDataSet(m_context.data->CY_House(), kRoomList.sql()))
        m_context.messages->error(QStringLiteral("房间类型读取失败！"));
    reloadTables();
}

void TFrmFangTaiSet::reloadTables()
{
    // The current statement and parameters are reused, so after a room click an edit's reload
    // still shows only that room's tables.
    if (!reloadDataSet(m_context.data->CY_HouseTable(), m_tablesStatement, true, m_tablesParams))
        m_context.messages->error(QStringLiteral("餐台读取失败！"));
}

void TFrmFangTaiSet::roomClicked(int row)
{
    guarded([this, row] {
        ClientDataSet &rooms = m_context.data->CY_House();
        // Clicks before the rooms are loaded, or on no row, are ignored.
        if (!rooms.isActive() || row < 0 || row >= rooms.recordCount())
            return;
        m_tablesStatement = kTableListOfRoom.sql();
        // The room's ID is read from the clicked row by index, not from the dataset's current
        // record.
        m_tablesParams = {{QStringLiteral("HouseID"), rooms.valueAt(row, rooms.fieldIndex(QStringLiteral("ID")))}};
        WaitCursor wait;
        reloadTables();
    });
}

void TFrmFangTaiSet::addClick(QPushButton *button)
{
    guarded([this, button] {
        // Add has no record check: the form opens with mode "I" even on an empty dataset.
        if (button == m_addRoom)
            editRoom(QStringLiteral("I"));
        else
            editTable(QStringLiteral("I"));
    });
}

void TFrmFangTaiSet::editClick(QPushButton *button)
{
    guarded([this, button] {
        if (button == m_editRoom) {
            ClientDataSet &rooms = m_context.data->CY_House();
            // Edit opens with mode "M" only when there is a current record to modify.
            if (rooms.isActive() && !rooms.isEmpty())
                editRoom(QStringLiteral("M"));
        } else {
            ClientDataSet &tables = m_context.data->CY_HouseTable();
            if (tables.isActive() && !tables.isEmpty())
                editTable(QStringLiteral("M"));
        }
    });
}

void TFrmFangTaiSet::deleteClick(QPushButton *button)
{
    guarded([this, button] {
        if (button == m_deleteRoom)
            deleteRoom();
        else
            deleteTable();
    });
}

void TFrmFangTaiSet::editRoom(const QString &mode)
{
    TfrmHouseEdit form(m_context);
    form.setDataSet(&m_context.data->CY_House());
    form.setMode(mode);
    form.setWindowTitle(QStringLiteral("房间类型"));
    form.setTitle(QStringLiteral("房间类型"));
    // The form edits the shared CY_House in place, so the grid shows the change with no reload.
    m_context.windows->exec(form);
}

void TFrmFangTaiSet::editTable(const QString &mode)
{
    {
        // The inner scope destroys the form before the tables are reread.
        TfrmHouseTableEdit form(m_context);
        form.setDataSet(&m_context.data->CY_HouseTable());
        form.setMode(mode);
        form.setTitle(QStringLiteral("餐台信息"));
        m_context.windows->exec(form);
    }
    WaitCursor wait;
    reloadTables();
}

void TFrmFangTaiSet::deleteRoom()
{
    ClientDataSet &rooms = m_context.data->CY_House();
    if (!rooms.isActive() || rooms.isEmpty())
        return;
    const MessageButton answer =
        m_context.messages->question(QStringLiteral("删除房间类型连同该类型的所有餐台全部删除！是否继续?"),
                                     kDeleteCaption, MessageButton::Yes | MessageButton::No, MessageButton::No);
    if (answer != MessageButton::Yes)
        return;
    // The ID is read before remove(), which takes the current record away.
    const QVariant id = rooms.value(QStringLiteral("ID"));
    rooms.remove();
    WaitCursor wait;
    RoomsAndTables writes(*m_context.data, *m_context.messages);
    // On refusal, cancelUpdates brings back the locally removed room.
    if (writes.deleteRoom(rooms, id) != WriteResult::Done) {
        rooms.cancelUpdates();  // the room is still there, with its tables
        return;
    }
    // The room's tables went with it, so the table grid is reread.
    reloadTables();
}

void TFrmFangTaiSet::deleteTable()
{
    ClientDataSet &tables = m_context.data->CY_HouseTable();
    if (!tables.isActive() || tables.isEmpty())
        return;
    const MessageButton answer =
        m_context.messages->question(QStringLiteral("确定要删除此项资料吗?"), kDeleteCaption,
                                     MessageButton::Yes | MessageButton::No, MessageButton::No);
    if (answer != MessageButton::Yes)
        return;
    const QVariant id = tables.value(QStringLiteral("ID"));
    tables.remove();
    WaitCursor wait;
    RoomsAndTables writes(*m_context.data, *m_context.messages);
    // No reload follows a delete: the removed row is already gone from the grid, and a refusal
    // restores it.
    if (writes.deleteTable(tables, id) != WriteResult::Done)
        tables.cancelUpdates();
}

void TFrmFangTaiSet::done(int result)
{
    // The notice is shown only on the first call, even if done is called again.
    if (!m_closed) {
        m_closed = true;
        // Every time, changed or not: the board has its rooms and tables from the login.
        if (m_context.messages)
            m_context.messages->information(QStringLiteral("修改设置后，请关闭软件重新登录！"));
    }
    TFrmRoot::done(result);
}

// ---- the room form

TfrmHouseEdit::TfrmHouseEdit(UiContext &context, QWidget *parent) : TfrmComEdit(context, parent)
{
    setObjectName(QStringLiteral("frmHouseEdit"));
    setWindowTitle(QStringLiteral("房间类型"));
    setKeyField(QStringLiteral("序号"), QStringLiteral("ID"));
    // The key is the form's own business: hidden and never typed.
    keyBox()->setReadOnly(true);
    keyBox()->hide();
    // The key's label is hidden too, when the layout has one.
    if (QWidget *label = firstPageLayout()->labelForField(keyBox()))
        label->hide();
    m_name = addField(QStringLiteral("房间类型："), new QLineEdit, QStringLiteral("MC"));
}

TfrmHouseEdit::~TfrmHouseEdit() = default;

void TfrmHouseEdit::FormShow()
{
    // The table name is set before the base FormShow runs.
    setTableName(QStringLiteral("CY_House"));
    TfrmComEdit::FormShow();
    // Focus is set after the base FormShow, so this request is the last one made.
    m_name->setFocus(Qt::OtherFocusReason);
}

// ---- the table form

TfrmHouseTableEdit::TfrmHouseTableEdit(UiContext &context, QWidget *parent) : TfrmComEdit(context, parent)
{
    setObjectName(QStringLiteral("frmHouseTableEdit"));
    setWindowTitle(QStringLiteral("餐台信息"));
    setKeyField(QStringLiteral("序号"), QStringLiteral("ID"));
    keyBox()->setReadOnly(true);
    keyBox()->hide();
    if (QWidget *label = firstPageLayout()->labelForField(keyBox()))
        label->hide();
    m_room = addField(QStringLiteral("房间类型："), new QComboBox, QStringLiteral("HouseID"));
    m_room->setObjectName(QStringLiteral("cbxHouse"));
    // The room's name shown, its key stored.
    bindLookupField(m_room, dataSource(), QStringLiteral("HouseID"));
    m_number = addField(QStringLiteral("餐台编号："), new QLineEdit, QStringLiteral("BH"));
    m_lowAmount = addField(QStringLiteral("最低消费："), new QLineEdit, QStringLiteral("LowAmount"));
    m_seats = addField(QStringLiteral("座 位 数："), new QLineEdit, QStringLiteral("SL"));
}

TfrmHouseTableEdit::~TfrmHouseTableEdit() = default;

void TfrmHouseTableEdit::loadRooms()
{
    // The combo is cleared on each call, so showing the form again does not duplicate the rooms.
    m_room->clear();
    if (!context().data)
        return;
    // A borrowed scratch dataset is used, so the shared CY_House and the room grid's position are
    // untouched.
    ScratchLease rooms = context().data->borrowScratch();
    rooms->setPacketRecords(-1);
    if (!reloadDataSet(*rooms, kRoomList.sql())) {
        context().messages->error(QStringLiteral("房间类型读取失败！"));
        return;
    }
    // Each room becomes one item: its MC as the text and its ID as the data.
    for (rooms->first(); !rooms->eof(); rooms->next())
        m_room->addItem(rooms->asString(QStringLiteral("MC")), rooms->value(QStringLiteral("ID")));
}

void TfrmHouseTableEdit::FormShow()
{
    setTableName(QStringLiteral("CY_HouseTable"));
    // The rooms are loaded before the binding refresh, so the refresh can find the record's
    // HouseID among the items.
    loadRooms();
    if (FieldBinding *binding = FieldBinding::of(m_room))
        binding->refresh();
    TfrmComEdit::FormShow();
}

void TfrmHouseTableEdit::dsOnNewRecord(ClientDataSet &dataSet)
{
    TfrmComEdit::dsOnNewRecord(dataSet);
    // Only a record in insert state gets "空闲"; any other state is left as the base handler left
    // it.
    if (dataSet.state() != DataSetState::Insert)
        return;
    dataSet.setValue(QStringLiteral("Status"), QStringLiteral("空闲"));
}

bool TfrmHouseTableEdit::roomChosen()
{
    // An empty combo, or an item whose data is null, counts as no room.
    if (m_room->currentIndex() >= 0 && !m_room->currentData().isNull())
        return true;
    context().messages->warning(QStringLiteral("房间类型不能为空！"));
    m_room->setFocus(Qt::OtherFocusReason);
    return false;
}

void TfrmHouseTableEdit::btnInsert_NewClick()
{
    if (roomChosen())
        TfrmComEdit::btnInsert_NewClick();
}

void TfrmHouseTableEdit::btnOk_NewClick()
{
    if (roomChosen())
        TfrmComEdit::btnOk_NewClick();
}

bool TfrmHouseTableEdit::ApplyChanges(ClientDataSet &dataSet)
{
    RoomsAndTables writes(*context().data, *context().messages);
    // The save goes through RoomsAndTables::saveTable and succeeds only on Done.
    return writes.saveTable(dataSet) == WriteResult::Done;
}

}  // namespace zq::client
