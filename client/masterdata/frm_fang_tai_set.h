#pragma once
// TFrmFangTaiSet ("房台设置"), the rooms and tables from which the front desk builds its board: the
// room types (CY_House) above, the tables (CY_HouseTable) below, each with add, edit and delete
// buttons on the right. It works on the data module's shared CY_House and CY_HouseTable datasets;
// the two record forms TfrmHouseEdit ("房间类型") and TfrmHouseTableEdit ("餐台信息") edit them in
// place. The board reads rooms and tables at login, so the window says "修改设置后，请关闭软件重新登录！"
// whenever it closes.
//
// A click on a room shows only that room's tables (by number) until another room is clicked;
// moving through the rooms with the keyboard does not. Writes that must not cut off the front
// desk are guarded on the server (RoomsAndTables): a room goes with all its tables or not at all,
// and neither while a table of it is occupied or reserved or named by a pending reservation; an
// occupied table keeps its number and room; table numbers are unique in the account set.
//
//   showModalWindow<TFrmFangTaiSet>(context, context);
#include "client/framework/com_edit.h"
#include "client/framework/frm_root.h"

#include <QString>
#include <QVariantMap>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace zq::client {

class DataGrid;

class TFrmFangTaiSet : public TFrmRoot {
    Q_OBJECT
public:
    explicit TFrmFangTaiSet(UiContext &context, QWidget *parent = nullptr);
    ~TFrmFangTaiSet() override;

    DataGrid *roomGrid() const { return m_rooms; }
    DataGrid *tableGrid() const { return m_tables; }
    QPushButton *addRoomButton() const { return m_addRoom; }
    QPushButton *editRoomButton() const { return m_editRoom; }
    QPushButton *deleteRoomButton() const { return m_deleteRoom; }
    QPushButton *addTableButton() const { return m_addTable; }
    QPushButton *editTableButton() const { return m_editTable; }
    QPushButton *deleteTableButton() const { return m_deleteTable; }

    // The statement the tables grid is read with now (all tables, or the last clicked room's).
    QString tablesStatement() const { return m_tablesStatement; }
    // What a mouse click on a row of the room grid does: the tables of that room.
    void roomClicked(int row);
    // The three buttons of each grid share one handler that tells the grids apart by the button.
    void addClick(QPushButton *button);
    void editClick(QPushButton *button);
    void deleteClick(QPushButton *button);

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool guarded(const std::function<void()> &step);
    void FormShow();
    void reloadTables();
    void editRoom(const QString &mode);
    void editTable(const QString &mode);
    void deleteRoom();
    void deleteTable();

    UiContext &m_context;
    DataGrid *m_rooms = nullptr;
    DataGrid *m_tables = nullptr;
    QPushButton *m_addRoom = nullptr;
    QPushButton *m_editRoom = nullptr;
    QPushButton *m_deleteRoom = nullptr;
    QPushButton *m_addTable = nullptr;
    QPushButton *m_editTable = nullptr;
    QPushButton *m_deleteTable = nullptr;
    QString m_tablesStatement;
    QVariantMap m_tablesParams;
    bool m_shown = false;
    bool m_closed = false;
};

// "房间类型": one room type's name.
class TfrmHouseEdit : public TfrmComEdit {
    Q_OBJECT
public:
    explicit TfrmHouseEdit(UiContext &context, QWidget *parent = nullptr);
    ~TfrmHouseEdit() override;

    QLineEdit *nameBox() const { return m_name; }
    void FormShow() override;

private:
    QLineEdit *m_name = nullptr;
};

// "餐台信息": one table, its room chosen from the room types. A new table gets the next ID, that ID
// as its four-digit number and "空闲", and no room: "确定" and "新增" refuse to save without one
// ("房间类型不能为空！"). The save is RoomsAndTables::saveTable.
class TfrmHouseTableEdit : public TfrmComEdit {
    Q_OBJECT
public:
    explicit TfrmHouseTableEdit(UiContext &context, QWidget *parent = nullptr);
    ~TfrmHouseTableEdit() override;

    QComboBox *roomBox() const { return m_room; }
    QLineEdit *numberBox() const { return m_number; }
    QLineEdit *lowAmountBox() const { return m_lowAmount; }
    QLineEdit *seatsBox() const { return m_seats; }

    void FormShow() override;
    void btnInsert_NewClick() override;
    void btnOk_NewClick() override;
    void dsOnNewRecord(ClientDataSet &dataSet) override;
    bool ApplyChanges(ClientDataSet &dataSet) override;

private:
    bool roomChosen();
    void loadRooms();

    QComboBox *m_room = nullptr;
    QLineEdit *m_number = nullptr;
    QLineEdit *m_lowAmount = nullptr;
    QLineEdit *m_seats = nullptr;
};

}  // namespace zq::client
