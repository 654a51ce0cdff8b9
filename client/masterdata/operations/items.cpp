/*
 * Carries out the item window's writes and the item-picture store against m_data. Saves and
 * deletes put their guard in an AtomicWrite ahead of the dataset's change log, so guard and change
 * go through together or not at all. Refusal tags map to the header's messages. Pictures are read
 * through a leased scratch dataset and replaced by a delete followed by an insert in one write.
 */
#include "client/masterdata/operations/items.h"

#include "client/data/atomic_write.h"
#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/data/services.h"
#include "client/masterdata/operations/statements.h"

namespace zq::client {

using namespace masterdata;

namespace {

const QString kNameTaken = QStringLiteral("nameTaken");
const QString kReferenced = QStringLiteral("referenced");

}  // namespace

WriteResult ItemWrites::saveItem(ClientDataSet &items)
{
    if (!items.hasChanges())
        return WriteResult::Done;
    AtomicWrite write;
    // Only a row that keeps a name is checked: a deleted row in the log has nothing to compare.
    if (items.recNo() >= 0 && items.rowStatus(items.recNo()) != RowStatus::Deleted) {
        // The current ID goes along so that the item's own row is not counted as another with the
        // same name.
        write.expect(kItemSameNameAndSpec.sql(),
                     {{QStringLiteral("PM"), items.asString(QStringLiteral("PM"))},
                      {QStringLiteral("GG"), items.asString(QStringLiteral("GG"))},
                      {QStringLiteral("ID"), items.value(QStringLiteral("ID"))}},
                     {}, kNameTaken);
    }
    write.apply(items);
    return tellWriteOutcome(m_messages, write.run(m_data), {{kNameTaken, kItemNameTakenMessage}});
}

WriteResult ItemWrites::deleteItem(ClientDataSet &items, const QVariant &itemId)
{
    // The same reference lookup tellTypeDelete uses for types, here for items; its message and
    // caption are shown as they are.
    const ReferenceCheckQuery check = referenceCheckFor(QStringLiteral("HP"));
    AtomicWrite write;
    write.expect(check.statement, {{check.parameter, itemId}}, {}, kReferenced);
    write.apply(items);
    const AtomicWrite::Outcome outcome = write.run(m_data);
    // A reference refusal is told before tellWriteOutcome, which receives no mapped tags.
    if (outcome.refused(kReferenced)) {
        m_messages.warning(check.message, kReferenceCheckCaption);
        return WriteResult::Refused;
    }
    return tellWriteOutcome(m_messages, outcome, {});
}

ItemPicture ItemPictureStore::load(const QVariant &itemId)
{
    ScratchLease rows = m_data.borrowScratch();
    rows->setCommandText(kItemPicture.sql());
    rows->setParam(QStringLiteral("YGID"), itemId);
    rows->open();
    ItemPicture picture;
    // No row gives an empty picture, so isEmpty() is true.
    if (rows->isEmpty())
        return picture;
    picture.extension = rows->asString(QStringLiteral("Ext"));
    // The bytes are fetched by field and table name rather than read from the current row.
    const QVariant bytes = rows->fetchBlob(QStringLiteral("pict"), QStringLiteral("hp_pict"));
    picture.bytes = bytes.toByteArray();
    return picture;
}

bool ItemPictureStore::store(const QVariant &itemId, const ItemPicture &picture)
{
    const QVariantMap item{{QStringLiteral("YGID"), itemId}};
    AtomicWrite write;
    // The delete comes first and the insert must touch one row, else "notStored". Both sit in one
    // write, so a refused insert leaves the old picture in place.
    write.exec(kDeleteItemPictures.sql(), item);
    write.exec(kInsertItemPicture.sql(),
               {{QStringLiteral("YGID"), itemId},
                {QStringLiteral("Ext"), picture.extension.toLower()},
                {QStringLiteral("pict"), picture.bytes}},
               1, QStringLiteral("notStored"));
    const AtomicWrite::Outcome outcome = write.run(m_data);
    if (outcome.committed())
        return true;
    // When the outcome is unknown, tellWriteOutcome reports it instead of claiming the picture was
    // not stored.
    if (outcome.status == AtomicWrite::Outcome::Status::Unknown) {
        tellWriteOutcome(m_messages, outcome, {});
        return false;
    }
    // Otherwise the server's error text, when there is one, follows the message on its own line.
    m_messages.warning(outcome.error.isEmpty() ? kPictureNotStoredMessage
                                               : kPictureNotStoredMessage + QLatin1Char('\n') + outcome.error);
    return false;
}

bool ItemPictureStore::remove(const QVariant &itemId)
{
    AtomicWrite write;
    write.exec(kDeleteItemPictures.sql(), {{QStringLiteral("YGID"), itemId}});
    // True only for Done; a refusal or failure has already been told.
    return tellWriteOutcome(m_messages, write.run(m_data), {}) == WriteResult::Done;
}

bool isShownPictureExtension(const QString &extension)
{
    // Case is ignored, so ".JPG" is shown while ".png" is not.
    const QString lower = extension.toLower();
    return lower == QLatin1String(".bmp") || lower == QLatin1String(".jpg") || lower == QLatin1String(".jpeg");
}

}  // namespace zq::client
