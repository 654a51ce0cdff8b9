/*
 * Two tree-picking dialogs. TSearchModalFrm hosts a TstDBTree with two buttons. It opens the
 * tree's dataset on its first non-spontaneous show and closes it again in done, and on OK it
 * records the selected node's key and caption. TSearchItemTypeFrm takes the tree's fields, dataset
 * and caption from kPickerKinds. The dataset is either one of its own over a named provider or one
 * of the data module's.
 */
#include "client/framework/search_modal.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/db_tree.h"
#include "client/framework/ui_context.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace zq::client {

TSearchModalFrm::TSearchModalFrm(UiContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("SearchModalFrm"));
    m_tree = new TstDBTree(context.messages, this);
    m_tree->setAccessibleName(QStringLiteral("类别"));
    m_tree->setZncOptions(stRootNode);
    m_ok = new QPushButton(QStringLiteral("选中退出"), this);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    // Neither button becomes the dialog's default, so Enter does not press one implicitly.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &TSearchModalFrm::btnOkClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tree, &QAbstractItemView::doubleClicked, this, [this] { btnOkClick(); });
}

TSearchModalFrm::~TSearchModalFrm() = default;

void TSearchModalFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show (the system restoring the window) or a repeat show while still open skips
    // loading. done clears m_shown, so the next exec loads again.
    if (event->spontaneous() || m_shown)
        return;
    m_shown = true;
    // A DataError while loading is shown in a box and the dialog stays open. Other exceptions pass
    // on to the caller.
    try {
        FormShow();
    } catch (const DataError &error) {
        m_context.messages->error(error.message());
    }
}

void TSearchModalFrm::FormShow()
{
    ClientDataSet *rows = m_tree->DataSource();
    // A dataset that is already open is left as it is and not reopened.
    if (rows && !rows->isActive())
        rows->open();  // the tree builds itself as the dataset opens
    m_tree->expandAll();
    m_tree->setFocus(Qt::OtherFocusReason);
    if (const DbTreeNode *root = m_tree->RootNode())
        m_tree->selectNode(root);
}

void TSearchModalFrm::btnOkClick()
{
    const DbTreeNode *node = m_tree->selectedNode();
    // With no node selected the click does nothing, and the earlier results stay.
    if (!node)
        return;
    m_resultKey = m_tree->GetKeyValue(node);
    m_resultText = node->caption();
    accept();
}

void TSearchModalFrm::done(int result)
{
    // Only a dialog that loaded on show closes the dataset, so closing a dialog that never showed
    // leaves its dataset alone.
    if (m_shown) {
        m_shown = false;
        if (ClientDataSet *rows = m_tree->DataSource())
            rows->close();
    }
    QDialog::done(result);
}

// ---- TSearchItemTypeFrm ------------------------------------------------------------------------

namespace {

// When provider is empty, dataSet names a data module dataset that the tree shows directly.
// Otherwise dataSet is the name given to the window's own ClientDataSet over that provider.
struct PickerKind {
    const char *kind;
    const char *dataSet;   // the module's dataset, or the name of the window's own
    const char *provider;  // empty: the module's dataset
    const char *key;
    const char *display;
    const char16_t *caption;
};

constexpr PickerKind kPickerKinds[] = {
    {"itemtype", "ItemType", "pItemType", "ItemType", "TypeName", u"选择上级货品类别"},
    {"depart", "Bm", "", "ID", "MC", u"选择上级部门"},
    {"pub_project", "Pub_Project", "pPub_Project", "ItemType", "TypeName", u"选择上级名称"},
    {"dq", "Dq", "pDq", "ID", "MC", u"选择上级地区"},
};

// Every table links a row to its parent through ParentCode. The display field doubles as the sort
// field, so "depart" orders siblings by MC.
void showCodeTable(TstDBTree &tree, const char *key, const char *display)
{
    TDataInfo info;
    info.KeyField = QString::fromLatin1(key);
    info.UpKeyField = QStringLiteral("ParentCode");
    info.DisplayFields = QString::fromLatin1(display);
    info.SortField = QString::fromLatin1(display);
    tree.setZncDataInfo(info);
    tree.setZncSortType(TTreeSortType::tsSortByField);
}

}  // namespace

TSearchItemTypeFrm::TSearchItemTypeFrm(UiContext &context, QWidget *parent) : TSearchModalFrm(context, parent)
{
    setObjectName(QStringLiteral("SearchItemTypeFrm"));
    setWindowTitle(QStringLiteral("选择货品类别"));
    showCodeTable(*tree(), "ItemType", "TypeName");
    useProvider(QStringLiteral("ItemType"), QStringLiteral("pItemType"));
}

// m_own belongs to the derived class and is destroyed before the base's child tree, so the tree
// must drop its pointer first.
TSearchItemTypeFrm::~TSearchItemTypeFrm() { tree()->setDataSource(nullptr); }

void TSearchItemTypeFrm::useProvider(const QString &name, const QString &provider)
{
    // The tree lets go of the old dataset before make_unique replaces m_own and frees it.
    tree()->setDataSource(nullptr);
    // Without a data module the dataset is built with no connection.
    m_own = std::make_unique<ClientDataSet>(name, context().data ? &context().data->cn() : nullptr, provider);
    m_own->setPacketRecords(-1);  // the tree is built from every row
    tree()->setDataSource(m_own.get());
}

void TSearchItemTypeFrm::ConfigureFor(const QString &kind)
{
    for (const PickerKind &k : kPickerKinds) {
        // Kinds match in any case. An unknown kind falls out of the loop and leaves the fields,
        // dataset and caption as they were.
        if (kind.compare(QLatin1String(k.kind), Qt::CaseInsensitive) != 0)
            continue;
        showCodeTable(*tree(), k.key, k.display);
        if (*k.provider) {
            useProvider(QString::fromLatin1(k.dataSet), QString::fromLatin1(k.provider));
        } else {
            // Detach before reset frees the provider dataset the tree may still point at. For this
            // kind the rows belong to the data module.
            tree()->setDataSource(nullptr);
            m_own.reset();
            tree()->setDataSource(&context().data->dataSet(QString::fromLatin1(k.dataSet)));
        }
        setWindowTitle(QString::fromUtf16(k.caption));
        return;
    }
}

ClientDataSet *TSearchItemTypeFrm::dataSet() const { return tree()->DataSource(); }

}  // namespace zq::client
