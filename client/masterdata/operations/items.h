#pragma once
// The writes of the item windows, each one request and one transaction with its guards inside:
//
//   - an item is saved only when no other item has the same name and specification (an empty and
//     a missing specification are the same): "【货品名称,货品规格】不能重复，请重新输入！";
//   - an item is deleted only when no line refers to it (purchase receipts, sales issues, stock
//     counts and the front desk's bills): "该数据已被引用,不能删除！" in a box "资料删除失败";
//   - an item's picture is replaced in one step: the old picture goes only when the new one is
//     stored ("保存图片失败！" and the old one stays otherwise).
//
//   ItemWrites items(data, messages);
//   if (items.saveItem(data.Hp()) == WriteResult::Done) ...
#include "client/masterdata/operations/write_result.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace zq::client {

class ClientDataSet;
class Messages;
class TData;

inline const QString kItemNameTakenMessage = QStringLiteral("【货品名称,货品规格】不能重复，请重新输入！");
inline const QString kPictureNotStoredMessage = QStringLiteral("保存图片失败！");

class ItemWrites {
public:
    ItemWrites(TData &data, Messages &messages) : m_data(data), m_messages(messages) {}

    // The change log of `items`: the item added or changed (its current row).
    WriteResult saveItem(ClientDataSet &items);
    // The item `itemId`, removed from `items`.
    WriteResult deleteItem(ClientDataSet &items, const QVariant &itemId);

private:
    TData &m_data;
    Messages &m_messages;
};

// One picture per item in hp_pict: the bytes of the file it was loaded from and the file's
// extension in lower case with its dot (".jpg").
struct ItemPicture {
    QByteArray bytes;
    QString extension;
    bool isEmpty() const { return bytes.isEmpty(); }
};

class ItemPictureStore {
public:
    ItemPictureStore(TData &data, Messages &messages) : m_data(data), m_messages(messages) {}

    // The item's picture; empty when it has none. Server errors are raised (DataError).
    ItemPicture load(const QVariant &itemId);
    // Replaces the item's picture. False when it was not stored ("保存图片失败！" told); the old
    // picture is then still there.
    bool store(const QVariant &itemId, const ItemPicture &picture);
    // Deletes the item's pictures; false when the server refused (told).
    bool remove(const QVariant &itemId);

private:
    TData &m_data;
    Messages &m_messages;
};

// Whether a picture of that extension is shown: ".bmp", ".jpg" and ".jpeg" (any case).
bool isShownPictureExtension(const QString &extension);

}  // namespace zq::client
