/*
 * Builds the guarded writes of the item-type tree and the code lists. Each method adds guards to
 * one AtomicWrite: a query, the answer it must give and a refusal tag. It then adds the window
 * dataset's change log or a statement, runs the write against m_data, and turns the outcome into a
 * WriteResult and a message through tellWriteOutcome. The two type deletes share guardTypeDelete
 * and tellTypeDelete, so deleting by dataset and deleting by key refuse and report alike.
 */
#include "client/masterdata/operations/code_trees.h"

#include "client/data/atomic_write.h"
#include "client/data/client_dataset.h"
#include "client/data/messages.h"
#include "client/data/services.h"
#include "client/masterdata/operations/statements.h"

namespace zq::client {

using namespace masterdata;

namespace {

// Refusal tags: a guard or statement names one, and the map given to tellWriteOutcome turns the
// tag of a refused write into the message shown.
const QString kCodeTaken = QStringLiteral("codeTaken");
const QString kHasChildren = QStringLiteral("hasChildren");
const QString kReferenced = QStringLiteral("referenced");
const QString kNameTaken = QStringLiteral("nameTaken");
const QString kNotAnEntry = QStringLiteral("notAnEntry");
const QString kGone = QStringLiteral("gone");

// Expected answers handed to expect; a guard whose query answers otherwise refuses the write under
// its tag.
const QVector<zq::Row> kNone{zq::Row{0}};
const QVector<zq::Row> kOne{zq::Row{1}};

// The guards of a type's delete: nothing under it, no item of it.
void guardTypeDelete(AtomicWrite &write, const QVariant &key)
{
    // Both guards are added before the caller adds the delete, so the delete runs only after they
    // pass.
    write.expect(kChildTypes.sql(), {{QStringLiteral("ItemType"), key}}, kNone, kHasChildren);
    const ReferenceCheckQuery check = referenceCheckFor(QStringLiteral("ITEMTYPE"));
    write.expect(check.statement, {{check.parameter, key}}, {}, kReferenced);
}

WriteResult tellTypeDelete(Messages &messages, const AtomicWrite::Outcome &outcome)
{
    // A referenced type is told with the reference check's own message and caption rather than
    // through tellWriteOutcome's map, so it is caught first; every other outcome falls through.
    if (outcome.refused(kReferenced)) {
        messages.warning(referenceCheckFor(QStringLiteral("ITEMTYPE")).message, kReferenceCheckCaption);
        return WriteResult::Refused;
    }
    return tellWriteOutcome(messages, outcome, {{kHasChildren, kTypeHasChildrenMessage}});
}

}  // namespace

WriteResult ItemTypeWrites::saveType(ClientDataSet &types)
{
    // With nothing changed the call answers Done without any request.
    if (!types.hasChanges())
        return WriteResult::Done;
    AtomicWrite write;
    // The guard reads the current row, so the caller must leave the changed type current when
    // calling.
    write.expect(kTypeCodeTaken.sql(),
                 {{QStringLiteral("TypeCode"), types.asString(QStringLiteral("TypeCode"))},
                  {QStringLiteral("ItemType"), types.value(QStringLiteral("ItemType"))}},
                 kNone, kCodeTaken);
    // The change log is applied after the guard, in the same write.
    write.apply(types);
    return tellWriteOutcome(m_messages, write.run(m_data), {{kCodeTaken, kTypeCodeTakenMessage}});
}

WriteResult ItemTypeWrites::deleteType(ClientDataSet &types, const QVariant &key)
{
    AtomicWrite write;
    guardTypeDelete(write, key);
    write.apply(types);
    return tellTypeDelete(m_messages, write.run(m_data));
}

WriteResult ItemTypeWrites::insertTopType(const QString &name)
{
    AtomicWrite write;
    write.exec(kInsertTopType.sql(), {{QStringLiteral("TypeName"), name}}, 1);
    // No tags are mapped here, because the insert adds no guard of its own.
    return tellWriteOutcome(m_messages, write.run(m_data), {});
}

WriteResult ItemTypeWrites::renameType(const QVariant &key, const QString &name)
{
    AtomicWrite write;
    // The rename must touch exactly one row; touching none is refused as kGone, for a type deleted
    // since it was shown.
    write.exec(kRenameType.sql(), {{QStringLiteral("TypeName"), name}, {QStringLiteral("ItemType"), key}}, 1, kGone);
    return tellWriteOutcome(m_messages, write.run(m_data), {{kGone, QStringLiteral("该类别已被删除！")}});
}

WriteResult ItemTypeWrites::deleteType(const QVariant &key)
{
    AtomicWrite write;
    guardTypeDelete(write, key);
    // The delete statement follows both guards of guardTypeDelete in the same write.
    write.exec(kDeleteType.sql(), {{QStringLiteral("ItemType"), key}});
    return tellTypeDelete(m_messages, write.run(m_data));
}

WriteResult CodeListWrites::saveEntry(ClientDataSet &rows)
{
    if (!rows.hasChanges())
        return WriteResult::Done;
    AtomicWrite write;
    // Both guards read the current row's TypeName, ItemType and ParentCode, so the changed entry
    // must be current.
    write.expect(kCodeListSameName.sql(),
                 {{QStringLiteral("TypeName"), rows.asString(QStringLiteral("TypeName"))},
                  {QStringLiteral("ItemType"), rows.value(QStringLiteral("ItemType"))}},
                 kNone, kNameTaken);
    // The ParentCode must answer kOne, or the row is not under a code list and the save is refused
    // as kNotAnEntry.
    write.expect(kCodeListIsList.sql(), {{QStringLiteral("ParentCode"), rows.value(QStringLiteral("ParentCode"))}},
                 kOne, kNotAnEntry);
    write.apply(rows);
    return tellWriteOutcome(m_messages, write.run(m_data),
                            {{kNameTaken, kCodeListNameTakenMessage}, {kNotAnEntry, kCodeListEntriesOnlyMessage}});
}

WriteResult CodeListWrites::deleteEntry(ClientDataSet &rows, const QVariant &parentCode)
{
    AtomicWrite write;
    // The parent code comes from the caller rather than from the dataset's current row.
    write.expect(kCodeListIsList.sql(), {{QStringLiteral("ParentCode"), parentCode}}, kOne, kNotAnEntry);
    write.apply(rows);
    return tellWriteOutcome(m_messages, write.run(m_data), {{kNotAnEntry, kCodeListEntriesOnlyMessage}});
}

}  // namespace zq::client
