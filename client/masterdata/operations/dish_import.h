#pragma once
// Importing a dish list from a CSV file into the items (HP): a preview that checks every row
// against the file and the account set and says why a row is refused, then one write of the
// accepted rows, all of them or none.
//
//   DishImport import(data, messages);
//   DishImportPreview preview = import.preview(fileBytes);      // reads types, units and items
//   if (preview.error.isEmpty() && preview.acceptedCount() > 0)
//       import.write(preview);                                   // Done, Refused, Failed, Unknown
//
// The file: UTF-8 (with or without a byte-order mark) or, when it is not UTF-8, GBK as spreadsheets
// save it on Chinese systems; fields separated by "," or ";" (the first line tells), quoted fields
// may hold separators, doubled quotes and line breaks. The first line names the columns, in any
// order:
//   货品编号 (编号)           required, at most 20 characters, unique among items and in the file
//   货品名称 (名称, 品名)     required, at most 40 characters
//   货品规格 (规格)           at most 50 characters; name and specification unique together
//   计量单位 (单位)           required, a value of the code list "计量单位"
//   货品类别 (类别)           required, the name of exactly one item type
//   采购价格 (采购价, 进价)   a number of at least 0 with at most two decimals, 0 when empty
//   销售价格 (销售价, 售价)   the same; an empty or zero sale price takes the purchase price
//   零售价格 (零售价)         the same; an empty or zero retail price takes the purchase price
// (in a file separated by ";" a comma without a point is the decimal sign: "28,5")
//   助记码                    at most 20 characters; computed from the name when empty
// Columns not named here are ignored. An imported item gets what a new item gets in the item
// form: the next key, its number as bar code, in use, material and product, inventory type 1 with
// its item property, cost method 1.
//
// The write checks again, inside its one transaction, that every number and every name with its
// specification is still free and every type still there, so two imports or an import beside the
// item form never make duplicates; a refused write writes nothing and names the row.
#include "client/masterdata/operations/write_result.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

namespace zq::client {

class Messages;
class TData;

struct DishImportRow {
    int line = 0;  // the line of the file the row starts on (the header is line 1)
    QString number;
    QString name;
    QString specification;
    QString unit;
    QString typeName;
    QString mnemonic;
    double purchasePrice = 0;
    double salePrice = 0;
    double retailPrice = 0;
    QVariant typeKey;  // the type's ItemType, once checked
    QString refusal;   // why the row is not imported; empty: it is
    bool accepted() const { return refusal.isEmpty(); }
};

struct DishImportPreview {
    QString error;  // the file cannot be imported at all (no header, a required column missing)
    QVector<DishImportRow> rows;
    int acceptedCount() const;
    int refusedCount() const;
    // "第N行：reason" for every refused row, one a line.
    QString refusalReport() const;
};

// What the rows are checked against.
struct DishImportCatalogue {
    QVector<QPair<QVariant, QString>> types;  // ItemType, TypeName
    QStringList units;                        // the values of the code list "计量单位"
    QVector<QStringList> items;               // BH, PM, GG of every item
};

// The file read and its rows checked, without the server.
DishImportPreview parseDishList(const QByteArray &fileBytes, const DishImportCatalogue &catalogue);

class DishImport {
public:
    DishImport(TData &data, Messages &messages) : m_data(data), m_messages(messages) {}

    // Reads the catalogue from the account set and checks the file against it. Server errors
    // are raised (DataError).
    DishImportPreview preview(const QByteArray &fileBytes);
    // Writes the accepted rows in one write; a refused row (changed meanwhile) is told by its line.
    WriteResult write(const DishImportPreview &preview);
    // The number of items the last write added.
    int written() const { return m_written; }

private:
    TData &m_data;
    Messages &m_messages;
    int m_written = 0;
};

}  // namespace zq::client
