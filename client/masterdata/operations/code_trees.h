#pragma once
// The guarded writes of the two code trees, the item types (Pub_ItemType) and the code lists
// (Pub_Project), each one request and one transaction:
//
//   item types   a type's code is unique ("已有同名类型代码，请重新设置类型代码"); a type is deleted
//                only without types under it ("有子节点，不能删除！") and without items of it
//                ("该数据已被引用,不能删除！", box "资料删除失败").
//   code lists   a name is unique over the whole table ("已有同名，请重新设置名称"), as windows
//                find the lists by their names; only the entries of a code list (the third
//                level: a list's parent is a group, which has no parent) are added, changed
//                or deleted ("只能修改基本信息类别下的项目！").
//
// Each takes the window's dataset with the one change it made (its current row for a save).
#include "client/masterdata/operations/write_result.h"

#include <QString>
#include <QVariant>

namespace zq::client {

class ClientDataSet;
class Messages;
class TData;

inline const QString kTypeCodeTakenMessage = QStringLiteral("已有同名类型代码，请重新设置类型代码");
inline const QString kTypeHasChildrenMessage = QStringLiteral("有子节点，不能删除！");
inline const QString kCodeListNameTakenMessage = QStringLiteral("已有同名，请重新设置名称");
inline const QString kCodeListEntriesOnlyMessage = QStringLiteral("只能修改基本信息类别下的项目！");

class ItemTypeWrites {
public:
    ItemTypeWrites(TData &data, Messages &messages) : m_data(data), m_messages(messages) {}

    // The type added or changed in `types` (its current row).
    WriteResult saveType(ClientDataSet &types);
    // The type `key`, removed from `types`.
    WriteResult deleteType(ClientDataSet &types, const QVariant &key);
    // The item list's type tree: a top-level type of that name under the next key; the name of
    // type `key`; the type `key` (not while it has types under it or items of it).
    WriteResult insertTopType(const QString &name);
    WriteResult renameType(const QVariant &key, const QString &name);
    WriteResult deleteType(const QVariant &key);

private:
    TData &m_data;
    Messages &m_messages;
};

class CodeListWrites {
public:
    CodeListWrites(TData &data, Messages &messages) : m_data(data), m_messages(messages) {}

    // The entry added or changed in `rows` (its current row), under the list its ParentCode names.
    WriteResult saveEntry(ClientDataSet &rows);
    // The entry removed from `rows`, which stood under the list `parentCode`.
    WriteResult deleteEntry(ClientDataSet &rows, const QVariant &parentCode);

private:
    TData &m_data;
    Messages &m_messages;
};

}  // namespace zq::client
