/*
 * A dialog of checkable entries of one kind (warehouses, customers, suppliers, user groups,
 * members or items) read by that kind's statement, topped by "所有" with ID "0". Load fills the list
 * and pre-checks the IDs already in m_selectedIds; checking "所有" unchecks every other entry, and
 * checking any other entry unchecks "所有". OK writes the checked IDs as "(3,5)" and their names
 * joined by commas. m_adjusting keeps onItemChanged from reacting to check changes the code makes
 * itself.
 */
#include "client/framework/multi_select.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/statements.h"
#include "client/framework/ui_context.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zq::client {

namespace {

// Item data roles that hold the raw ID and the name apart from the "name(id)" text the list shows.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kNameRole = Qt::UserRole + 2;
const QString kAllId = QStringLiteral("0");

struct KindRows {
    const char *kind;
    const char16_t *name;
    const Statement *statement;
};

// Every statement gives the ID as "id" and the name as "mc".
constexpr KindRows kKinds[] = {
    {"STOCK", u"仓库", &windows::kChooseWarehouses}, {"CUST", u"客户", &windows::kChooseCustomers},
    {"GYS", u"供应商", &windows::kChooseSuppliers},  {"GROUP", u"用户组", &windows::kChooseGroups},
    {"VIP", u"会员", &windows::kChooseMembers},      {"ITEM", u"货品", &windows::kChooseItems},
};

// The kind is matched in upper case, so "stock" finds STOCK; an unknown kind gives null.
const KindRows *findKind(const QString &kind)
{
    const QString upper = kind.toUpper();
    for (const KindRows &k : kKinds) {
        if (upper == QLatin1String(k.kind))
            return &k;
    }
    return nullptr;
}

QString idText(const QVariant &value)
{
    // IDs come as integers or floats; the list shows them as the integers they are.
    bool ok = false;
    const double number = value.toDouble(&ok);
    // A whole number such as 12.0 becomes "12", while 12.5 or a non-numeric value keeps its own
    // string form.
    if (ok && number == static_cast<double>(static_cast<qint64>(number)))
        return QString::number(static_cast<qint64>(number));
    return value.toString();
}

}  // namespace

TMultiSelectFrm::TMultiSelectFrm(UiContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("MultiSelectFrm"));
    setWindowTitle(QStringLiteral("多选"));
    m_list = new QListWidget(this);
    m_list->setAccessibleName(QStringLiteral("多选"));
    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_exit = new QPushButton(QStringLiteral("退出(&C)"), this);
    m_ok->setAutoDefault(false);
    m_exit->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_exit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);

    addEntry(kAllId, QStringLiteral("所有"), false);
    connect(m_list, &QListWidget::itemChanged, this, &TMultiSelectFrm::onItemChanged);
    connect(m_ok, &QPushButton::clicked, this, &TMultiSelectFrm::btnOkClick);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
}

TMultiSelectFrm::~TMultiSelectFrm() = default;

QString TMultiSelectFrm::kindName(const QString &kind)
{
    const KindRows *k = findKind(kind);
    return k ? QString::fromUtf16(k->name) : QString();
}

void TMultiSelectFrm::addEntry(const QString &id, const QString &name, bool checked)
{
    auto *item = new QListWidgetItem(name + QLatin1Char('(') + id + QLatin1Char(')'));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setData(kIdRole, id);
    item->setData(kNameRole, name);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    // The guard covers addItem so any itemChanged it raises is ignored; it is restored to its
    // previous value rather than cleared, so a caller that is already adjusting keeps its guard.
    const bool adjusting = m_adjusting;
    m_adjusting = true;
    m_list->addItem(item);
    m_adjusting = adjusting;
}

QListWidgetItem *TMultiSelectFrm::entry(const QString &id) const
{
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->data(kIdRole).toString() == id)
            return m_list->item(i);
    }
    return nullptr;
}

void TMultiSelectFrm::Load(const QString &kind)
{
    m_kind = kind;
    // The title is set even for an unknown kind (kindName is then empty); the list then keeps only
    // "所有".
    setWindowTitle(QStringLiteral("请选择") + kindName(kind));
    const KindRows *k = findKind(kind);
    if (!k)
        return;

    // Callers set m_selectedIds before Load; "(1, 2,,3)" yields the preselected IDs 1, 2 and 3.
    QString preselection = m_selectedIds.trimmed();
    if (preselection.startsWith(QLatin1Char('(')))
        preselection.remove(0, 1);
    if (preselection.endsWith(QLatin1Char(')')))
        preselection.chop(1);
    QStringList chosen;
    for (const QString &id : preselection.split(QLatin1Char(','), Qt::SkipEmptyParts))
        chosen << id.trimmed();

    // The shared temporary dataset is closed, emptied of parameters, run, read to the end and
    // closed again; column 0 holds the ID and column 1 the name.
    ClientDataSet &rows = m_context.data->Tmp();
    rows.close();
    rows.clearParams();
    rows.setCommandText(k->statement->sql());
    rows.open();
    rows.fetchAll();
    for (int row = 0; row < rows.recordCount(); ++row) {
        const QString id = idText(rows.valueAt(row, 0));
        addEntry(id, rows.valueAt(row, 1).toString(), chosen.contains(id));
    }
    rows.close();
}

void TMultiSelectFrm::onItemChanged(QListWidgetItem *item)
{
    // Only an item that has just been checked matters; unchecking one never changes the others.
    if (m_adjusting || item->checkState() != Qt::Checked)
        return;
    m_adjusting = true;
    const bool all = item->data(kIdRole).toString() == kAllId;
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *other = m_list->item(i);
        if (other == item)
            continue;
        // "All" and single entries exclude each other.
        if (all || other->data(kIdRole).toString() == kAllId)
            other->setCheckState(Qt::Unchecked);
    }
    m_adjusting = false;
}

void TMultiSelectFrm::btnOkClick()
{
    // For user groups "所有" may not be chosen; the message appears and the window stays open.
    if (m_kind.compare(QLatin1String("GROUP"), Qt::CaseInsensitive) == 0) {
        if (QListWidgetItem *all = entry(kAllId); all && all->checkState() == Qt::Checked) {
            m_context.messages->information(QStringLiteral("不能选择【所有(0)】"), windowTitle());
            return;
        }
    }
    QStringList ids;
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem *item = m_list->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        ids << item->data(kIdRole).toString();
        names << item->data(kNameRole).toString();
    }
    // With nothing checked, a message shows the window title and the window stays open.
    if (ids.isEmpty()) {
        m_context.messages->information(windowTitle(), QStringLiteral("信息"));
        return;
    }
    // Only this path sets m_confirmed and replaces the stored selection; the exit button leaves
    // both as they were.
    m_confirmed = true;
    m_selectedIds = QLatin1Char('(') + ids.join(QLatin1Char(',')) + QLatin1Char(')');
    m_selectedNames = names.join(QLatin1Char(','));
    accept();
}

}  // namespace zq::client
