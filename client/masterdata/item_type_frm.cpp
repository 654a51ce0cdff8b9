/*
 * The item-type tree window and the small type-name dialog. TItemTypeFrm works on its own
 * pItemType dataset, keyed by ItemType with ParentCode as the parent link. "增加" remembers the
 * selected node, and dsOnNewRecord then uses it as the new type's parent. chooseParent refuses a
 * parent that would form a cycle, and ApplyChanges sends a save or a delete to ItemTypeWrites.
 * TfrmItemTypeEdit writes through ItemTypeWrites directly and always closes as accepted.
 */
#include "client/masterdata/item_type_frm.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/data/services.h"
#include "client/framework/data_grid.h"
#include "client/framework/field_binding.h"
#include "client/framework/search_modal.h"
#include "client/masterdata/operations/code_trees.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zq::client {

namespace {

const QString kNoAncestorOfItself = QStringLiteral("不能选择本类别或其下级类别作为上级类型！");

// Whether `node` is `ancestor` or lies below it.
bool isSelfOrBelow(const DbTreeNode *node, const QString &ancestorKey)
{
    // The walk goes up the parents until it reaches null or a node without a record (the root),
    // comparing keys case-insensitively. With A > B > C, checking C against A tests C, then B,
    // then A, and returns true. A null node returns false.
    for (const DbTreeNode *n = node; n && n->hasRecord(); n = n->parent()) {
        if (n->key().compare(ancestorKey, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

}  // namespace

TItemTypeFrm::TItemTypeFrm(const UiContext &ui, QWidget *parent) : TTreeModelFrm(ui, parent)
{
    setObjectName(QStringLiteral("ItemTypeFrm"));
    setWindowTitle(QStringLiteral("货品类别"));
    setTableName(QStringLiteral("pub_ItemType"));
    aExportSql()->setVisible(true);
    setTreeFields({QStringLiteral("ItemType"), QStringLiteral("ParentCode"), QStringLiteral("TypeName"),
                   QStringLiteral("TypeName")});
    grid()->setColumns({
        GridColumn(QStringLiteral("TypeCode"), QStringLiteral("类型代码"), 80),
        GridColumn(QStringLiteral("TypeName"), QStringLiteral("类型名称"), 140),
        GridColumn(QStringLiteral("ParentName"), QStringLiteral("上级类型"), 140),
        GridColumn(QStringLiteral("ZT"), QStringLiteral("非使用中"), 60),
    });
    m_code = addField(QStringLiteral("类型代码"), new QLineEdit, QStringLiteral("TypeCode"));
    m_code->setObjectName(QStringLiteral("edtCode"));
    m_name = addField(QStringLiteral("类型名称"), new QLineEdit, QStringLiteral("TypeName"));
    m_name->setObjectName(QStringLiteral("edtName"));
    m_parent = addField(QStringLiteral("上级类型"), new ButtonEdit, QStringLiteral("ParentName"));
    m_parent->setObjectName(QStringLiteral("edtParent"));
    m_closed = addField(QStringLiteral("非使用中"), new QCheckBox, QStringLiteral("ZT"));
    // The picker button runs pickParent inside guarded.
    connect(m_parent, &ButtonEdit::pickerRequested, this, [this] { guarded([this] { pickParent(); }); });

    if (ui.data) {
        m_types =
            std::make_unique<ClientDataSet>(QStringLiteral("ItemType"), &ui.data->cn(), QStringLiteral("pItemType"));
        m_types->setPacketRecords(-1);
        setDataSet(m_types.get());
    }
}

// The form is detached first because m_types is destroyed after this body, while the base still
// holds a pointer to it.
TItemTypeFrm::~TItemTypeFrm() { setDataSet(nullptr); }

void TItemTypeFrm::aAddExecute()
{
    // The selected type becomes the new one's parent; the root "全部" leaves it at the top.
    const DbTreeNode *node = tree()->selectedNode();
    m_newParentKey = node && node->hasRecord() ? node->key() : QString();
    m_newParentName = node && node->hasRecord() ? node->caption() : QString();
    TTreeModelFrm::aAddExecute();
    // The code box is enabled and focused after the base add, so the suggested code can be changed
    // at once.
    m_code->setEnabled(true);
    m_code->setFocus(Qt::OtherFocusReason);
}

QVariant TItemTypeFrm::NextKey() { return nextKey(*context().data, QStringLiteral("pub_ItemType")); }

// ZT is set to false. A parent is set only when "增加" remembered one. The code is the key as text,
// so key 17 gives TypeCode "17".
void TItemTypeFrm::dsOnNewRecord(ClientDataSet &dataSet)
{
    dataSet.setValue(QStringLiteral("ZT"), false);
    if (!m_newParentKey.isEmpty()) {
        dataSet.setValue(QStringLiteral("ParentCode"), m_newParentKey);
        dataSet.setValue(QStringLiteral("ParentName"), m_newParentName);
    }
    const QVariant key = NextKey();
    dataSet.setValue(QStringLiteral("ItemType"), key);
    dataSet.setValue(QStringLiteral("TypeCode"), key.toString());
}

void TItemTypeFrm::dsBeforePost(ClientDataSet &dataSet)
{
    // A true result refuses the post. Because of short-circuiting, the name is checked only when
    // the key passes, so one message appears at a time.
    if (RequireField(dataSet, QStringLiteral("ItemType"), m_code)
        || RequireField(dataSet, QStringLiteral("TypeName"), m_name))
        throw AbortOperation();
}

bool TItemTypeFrm::ApplyChanges(ClientDataSet &dataSet)
{
    ItemTypeWrites writes(*context().data, *context().messages);
    // A delete uses the remembered key; either path counts as success only when the write returns
    // Done.
    if (isDeleting())
        return writes.deleteType(dataSet, rememberedKey()) == WriteResult::Done;
    return writes.saveType(dataSet) == WriteResult::Done;
}

void TItemTypeFrm::SaveRefused(ClientDataSet &dataSet, bool wasNew)
{
    TTreeModelFrm::SaveRefused(dataSet, wasNew);
    // Focus returns to the code box after the base has handled the refusal.
    m_code->setFocus(Qt::OtherFocusReason);
}

void TItemTypeFrm::pickParent()
{
    // If the picker is cancelled, the row is left unchanged.
    TSearchItemTypeFrm picker(context());
    picker.ConfigureFor(QStringLiteral("itemtype"));
    if (context().windows->exec(picker) != QDialog::Accepted)
        return;
    chooseParent(picker.ResultKey(), picker.ResultText());
}

void TItemTypeFrm::chooseParent(const QString &key, const QString &name)
{
    ClientDataSet *ds = DataSet();
    if (!ds || !ds->isActive() || ds->isEmpty())
        return;
    // A type under itself would leave the tree without a way back to the top.
    const QString own = ds->asString(QStringLiteral("ItemType"));
    // An empty key (the top) skips the test. A key missing from the tree gives a null node and is
    // allowed. Editing A and picking C under A is refused.
    if (!key.isEmpty() && !own.isEmpty() && isSelfOrBelow(tree()->nodes().find(key), own)) {
        context().messages->warning(kNoAncestorOfItself);
        return;
    }
    // If the row cannot enter edit mode, nothing is written.
    if (!dataSource()->edit())
        return;
    // An empty key stores a null ParentCode and an empty ParentName, which moves the type to the
    // top.
    ds->setValue(QStringLiteral("ParentCode"), key.isEmpty() ? QVariant() : QVariant(key));
    ds->setValue(QStringLiteral("ParentName"), key.isEmpty() ? QString() : name);
}

// ---- the type dialog

TfrmItemTypeEdit::TfrmItemTypeEdit(UiContext &context, const QString &mode, const QString &key, const QString &text,
                                   QWidget *parent)
    : QDialog(parent), m_context(context), m_mode(mode.toUpper()), m_key(key)
{
    // The mode was upper-cased in the initializer, so "e" and "i" behave like "E" and "I".
    setObjectName(QStringLiteral("frmItemTypeEdit"));
    setWindowTitle(QStringLiteral("编辑商品类型"));
    auto *form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edtName"));
    m_name->setAccessibleName(QStringLiteral("名称"));
    auto *label = new QLabel(QStringLiteral("名称："), this);
    label->setBuddy(m_name);
    form->addRow(label, m_name);
    // The name is prefilled only when renaming.
    if (m_mode == QLatin1String("E"))
        m_name->setText(text);

    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_name->setFocus(Qt::OtherFocusReason);
}

void TfrmItemTypeEdit::btnOkClick()
{
    try {
        ItemTypeWrites writes(*m_context.data, *m_context.messages);
        // "I" inserts a top-level type and "E" renames one, but only when a key is given; any
        // other mode writes nothing and still closes as accepted.
        if (m_mode == QLatin1String("I"))
            writes.insertTopType(m_name->text());
        else if (m_mode == QLatin1String("E") && !m_key.isEmpty())
            writes.renameType(m_key, m_name->text());
    } catch (const DataError &error) {
        // A DataError is reported, and the dialog still closes.
        m_context.messages->error(error.message());
    }
    // The list reads its tree again whatever happened: it shows the types as they are.
    accept();
}

}  // namespace zq::client
