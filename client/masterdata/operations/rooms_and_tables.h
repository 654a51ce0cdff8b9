#pragma once
// The writes of the rooms-and-tables setup, each one request and one transaction on the server
// with its guards inside it, so that what the front desk does meanwhile on another workstation
// is never overwritten or cut off:
//
//   - a room is deleted together with its tables, or not at all; not while one of its tables is
//     occupied or reserved or carries a bill, nor while a pending reservation names the room or
//     one of its tables;
//   - a table is not deleted while it is occupied or reserved or carries a bill, or a pending
//     reservation names it;
//   - a table is saved only with a number no other table of the account set has, in a room that
//     is still there; an occupied table keeps its number and its room.
//
//   RoomsAndTables writes(data, messages);
//   data.CY_House().remove();                          // the room, in the room list
//   if (writes.deleteRoom(data.CY_House(), roomId) == WriteResult::Done) ...
//
// Refusals and failures are told through `messages` (the texts below); the dataset given keeps
// its change when the write did not happen, so the caller can put the row back (cancelUpdates)
// or let the user correct it.
#include "client/masterdata/operations/write_result.h"

#include <QString>
#include <QVariant>

namespace zq::client {

class ClientDataSet;
class Messages;
class TData;

inline const QString kRoomInUseMessage = QStringLiteral("该房间有餐台正在使用或已被预订，不能删除！");
inline const QString kTableInUseMessage = QStringLiteral("该餐台正在使用或已被预订，不能删除！");
inline const QString kTableOccupiedMessage = QStringLiteral("该餐台正在使用，不能修改餐台编号或房间类型！");
inline const QString kTableNumberTakenMessage = QStringLiteral("【餐台编号】不能重复，请重新输入！");
inline const QString kRoomGoneMessage = QStringLiteral("该房间类型已被删除，请重新选择！");

class RoomsAndTables {
public:
    RoomsAndTables(TData &data, Messages &messages) : m_data(data), m_messages(messages) {}

    // The room `roomId`, removed from `rooms` (its change log holds the delete), with all its tables.
    WriteResult deleteRoom(ClientDataSet &rooms, const QVariant &roomId);
    // The table `tableId`, removed from `tables`.
    WriteResult deleteTable(ClientDataSet &tables, const QVariant &tableId);
    // The change log of `tables`: the one table added or changed in the table form (its current
    // row). Writes nothing and answers Done when there is nothing to send.
    WriteResult saveTable(ClientDataSet &tables);

private:
    TData &m_data;
    Messages &m_messages;
};

}  // namespace zq::client
