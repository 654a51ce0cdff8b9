#pragma once
// The providers each module publishes: name, database, own statement, field list with the
// written/locate flags, update mode.
#include <QString>
#include <QVector>

namespace zq::providers {

enum class Module { Datas, DatasBb };
enum class DatabaseKind { Account, Registry };
enum class UpdateMode { All, Changed, Key };

struct FieldDef {
    QString name;
    bool written = true;  // takes part in inserts and updates
    bool locate = true;   // takes part in the where-clause (mode All: every locate field)
    bool key = false;     // the key (modes Changed and Key)
};

struct ProviderDef {
    QString name;  // "pCY_KD"; matched without regard to case
    DatabaseKind database = DatabaseKind::Account;
    QString statement;         // the provider's own statement; empty for free-command providers
    QVector<FieldDef> fields;  // empty: every column of the statement, written and locate
    UpdateMode mode = UpdateMode::All;

    bool freeCommand() const { return fields.isEmpty(); }
    QString datasetName() const;  // the client dataset's name: "pCY_KD" -> "CY_KD"
};

// Null when the module publishes no provider of that name.
const ProviderDef *findProvider(Module module, const QString &name);
// Every provider of the module, in the published order.
const QVector<ProviderDef> &allProviders(Module module);

}  // namespace zq::providers
