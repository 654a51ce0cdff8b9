/*
 * Edits one HP row: a two-column grid of inputs bound to the row's fields, a picture column beside
 * them, and an attributes page whose inputs follow the system function rights. FormShow fills the
 * inventory-type, cost-method and unit lists and rebuilds the attributes page, then shows the
 * row's unit and stored picture after the base FormShow. The data hooks give new rows their
 * defaults, keep HPSXID in step with HPHSFFID, fill the mnemonic and prices from other fields, and
 * check the required fields and stock range before a save, which ApplyChanges writes through
 * ItemWrites. A stored item's picture is written at once through ItemPictureStore; a new item's
 * picture waits in m_chosenPicture until MyAfterApplyUpdates. m_filling keeps sDataChange out
 * while the form writes its own values.
 */
#include "client/masterdata/frm_item_edit.h"

#include "client/data/client_dataset.h"
#include "client/data/code_lists.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/data/mnemonic.h"
#include "client/data/services.h"
#include "client/framework/button_dispatch.h"
#include "client/framework/field_binding.h"
#include "client/framework/frm_root.h"
#include "client/framework/item_attribute_columns.h"
#include "client/framework/search_modal.h"
#include "client/framework/ui_context.h"
#include "client/framework/wait_cursor.h"
#include "client/masterdata/item_type_frm.h"
#include "client/masterdata/pub_project_frm.h"
#include "client/session/core/global.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zq::client {

namespace {

const QString kRequiredCaption = QStringLiteral("录入错误");
const QString kNotAPicture = QStringLiteral("不支持图片格式！");
// The side, in pixels, of the square picture label, which scales each image to fill it.
constexpr int kPictureSize = 160;

// The picture in the format its extension names; a null image for any other extension.
QImage decodePicture(const QByteArray &bytes, const QString &extension)
{
    // The extension is compared lower-cased, so ".JPG" decodes like ".jpg"; an extension such as
    // ".png" gives a null image, which loadPicture refuses as not a picture.
    const QString lower = extension.toLower();
    QImage image;
    if (lower == QLatin1String(".bmp"))
        image.loadFromData(bytes, "BMP");
    else if (lower == QLatin1String(".jpg") || lower == QLatin1String(".jpeg"))
        image.loadFromData(bytes, "JPEG");
    return image;
}

}  // namespace

TfrmItemEdit::TfrmItemEdit(UiContext &context, QWidget *parent) : TfrmComEdit(context, parent)
{
    // The caption is the edit form's own: "基础资料增加" / "基础资料修改".
    setObjectName(QStringLiteral("frmItemEdit"));
    setWindowTitle(objectName());
    setKeyField(QStringLiteral("货品编号"), QStringLiteral("BH"));

    // Two columns of inputs beside the picture, in place of the page's single column.
    QFormLayout *form = firstPageLayout();
    // The key row is taken out so that its box can move into the grid. Deleting the two layout
    // items frees only the items, not the label or the key box.
    QFormLayout::TakeRowResult keyRow = form->takeRow(keyBox());
    // The form's own key label stays the form's; the number gets a caption in the grid below.
    if (keyRow.labelItem && keyRow.labelItem->widget())
        keyRow.labelItem->widget()->hide();
    delete keyRow.labelItem;
    delete keyRow.fieldItem;
    // The body widget holds the grid and is added to the form as one full-width row.
    auto *body = new QWidget(firstPage());
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    form->addRow(body);

    QList<QWidget *> order;
    // Caption at grid column column*2 and control at column*2+1, so place(3, 1, …) puts the
    // caption at (3, 2) and the control at (3, 3). A beside widget shares the control's cell in a
    // row widget. An empty field leaves the binding to the caller, and every placed widget joins
    // the tab order.
    auto place = [&](int row, int column, const QString &label, QWidget *control, const QString &field,
                     QWidget *beside = nullptr) {
        auto *caption = new QLabel(label, body);
        caption->setBuddy(control);
        // An accessible name that is already set is kept; otherwise the label is used, trimmed
        // only at its ends, so "助 记 码" keeps its inner spaces.
        if (control->accessibleName().isEmpty())
            control->setAccessibleName(label.trimmed());
        grid->addWidget(caption, row, column * 2);
        if (beside) {
            auto *pair = new QWidget(body);
            auto *pairLayout = new QHBoxLayout(pair);
            pairLayout->setContentsMargins(0, 0, 0, 0);
            pairLayout->setSpacing(2);
            pairLayout->addWidget(control, 1);
            pairLayout->addWidget(beside);
            grid->addWidget(pair, row, column * 2 + 1);
        } else {
            grid->addWidget(control, row, column * 2 + 1);
        }
        if (!field.isEmpty())
            bindField(control, dataSource(), field);
        order << control;
        if (beside)
            order << beside;
    };
    auto smallButton = [body](const char *name, const QString &hint) {
        auto *b = new QToolButton(body);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QStringLiteral("+"));
        b->setToolTip(hint);
        b->setAccessibleName(hint);
        return b;
    };

    m_inventoryType = new QComboBox(body);
    m_inventoryType->setObjectName(QStringLiteral("cbxHPHSFF"));
    // The combos get no field here and are bound below as lookups on the ID fields;
    // loadReferenceLists gives their items MC as text and ID as data.
    place(0, 0, QStringLiteral("存货类型"), m_inventoryType, QString());
    bindLookupField(m_inventoryType, dataSource(), QStringLiteral("HPHSFFID"));
    m_costMethod = new QComboBox(body);
    m_costMethod->setObjectName(QStringLiteral("cbxHPHSFS"));
    place(0, 1, QStringLiteral("成本核算"), m_costMethod, QString());
    bindLookupField(m_costMethod, dataSource(), QStringLiteral("HPHSFSID"));
    // The key box taken from the form is reparented to the body before it is placed.
    keyBox()->setParent(body);
    place(1, 0, QStringLiteral("货品编号"), keyBox(), QString());
    m_barcode = new QLineEdit(body);
    place(1, 1, QStringLiteral("条行码"), m_barcode, QStringLiteral("BARCODE"));
    m_name = new QLineEdit(body);
    m_name->setObjectName(QStringLiteral("edtPM"));
    place(2, 0, QStringLiteral("货品名称"), m_name, QStringLiteral("PM"));
    m_specification = new QLineEdit(body);
    place(2, 1, QStringLiteral("货品规格"), m_specification, QStringLiteral("GG"));
    m_type = new ButtonEdit(body);
    m_type->setObjectName(QStringLiteral("edtHPLB"));
    m_newType = smallButton("btnNewType", QStringLiteral("新增货品类别"));
    // The box is bound to the type's name only; the key, HPLBID, is written by chooseType.
    place(3, 0, QStringLiteral("货品类别"), m_type, QStringLiteral("aHPLBMC"), m_newType);
    m_unit = new DbComboBox(body);
    // The name the code-list catalogue knows the units of measure by.
    m_unit->setObjectName(QStringLiteral("DW"));
    m_newUnit = smallButton("btnNewUnit", QStringLiteral("新增计量单位"));
    place(3, 1, QStringLiteral("计量单位"), m_unit, QStringLiteral("DW"), m_newUnit);
    m_mnemonic = new QLineEdit(body);
    m_mnemonic->setObjectName(QStringLiteral("edtZJM"));
    place(4, 0, QStringLiteral("助 记 码"), m_mnemonic, QStringLiteral("ZJM"));
    m_purchasePrice = new QLineEdit(body);
    place(4, 1, QStringLiteral("采购价格"), m_purchasePrice, QStringLiteral("JJ"));
    m_retailPrice = new QLineEdit(body);
    place(5, 0, QStringLiteral("零售价格"), m_retailPrice, QStringLiteral("JQJ"));
    m_salePrice = new QLineEdit(body);
    place(5, 1, QStringLiteral("销售价格"), m_salePrice, QStringLiteral("JJJ"));
    m_minimumStock = new QLineEdit(body);
    place(6, 0, QStringLiteral("最低库存"), m_minimumStock, QStringLiteral("SX"));
    m_maximumStock = new QLineEdit(body);
    place(6, 1, QStringLiteral("最高库存"), m_maximumStock, QStringLiteral("XX"));
    m_remarks = new QPlainTextEdit(body);
    m_remarks->setFixedHeight(60);
    m_remarks->setTabChangesFocus(true);
    {
        auto *caption = new QLabel(QStringLiteral("备    注"), body);
        caption->setBuddy(m_remarks);
        m_remarks->setAccessibleName(QStringLiteral("备注"));
        grid->addWidget(caption, 7, 0);
        grid->addWidget(m_remarks, 7, 1, 1, 3);
        bindField(m_remarks, dataSource(), QStringLiteral("BZ"));
        order << m_remarks;
    }
    auto *ticks = new QHBoxLayout;
    m_inUse = new QCheckBox(QStringLiteral("正在使用"), body);
    m_material = new QCheckBox(QStringLiteral("物料"), body);
    m_product = new QCheckBox(QStringLiteral("成品"), body);
    // Each box is bound to its field and added to the tab order, in the order ZT, IsMaterial,
    // IsProduct.
    for (auto [box, field] : {std::pair{m_inUse, "ZT"}, {m_material, "IsMaterial"}, {m_product, "IsProduct"}}) {
        box->setAccessibleName(box->text());
        bindField(box, dataSource(), QString::fromLatin1(field));
        ticks->addWidget(box);
        order << box;
    }
    ticks->addStretch();
    grid->addLayout(ticks, 8, 1, 1, 3);

    // The picture, to the right.
    auto *pictureColumn = new QVBoxLayout;
    m_picture = new QLabel(body);
    m_picture->setObjectName(QStringLiteral("imgPicture"));
    m_picture->setFixedSize(kPictureSize, kPictureSize);
    m_picture->setFrameShape(QFrame::StyledPanel);
    m_picture->setScaledContents(true);
    m_picture->setAccessibleName(QStringLiteral("货品图片"));
    m_loadPicture = new QPushButton(QStringLiteral("载入图片"), body);
    m_loadPicture->setObjectName(QStringLiteral("btnLoadPicture"));
    // With autoDefault off, the picture buttons never become the dialog's default button.
    m_loadPicture->setAutoDefault(false);
    m_clearPicture = new QPushButton(QStringLiteral("清空图片"), body);
    m_clearPicture->setObjectName(QStringLiteral("btnClearPicture"));
    m_clearPicture->setAutoDefault(false);
    pictureColumn->addWidget(m_picture);
    pictureColumn->addWidget(m_loadPicture);
    pictureColumn->addWidget(m_clearPicture);
    pictureColumn->addStretch();
    // Column 4, across all nine rows 0 to 8 of the inputs.
    grid->addLayout(pictureColumn, 0, 4, 9, 1);
    order << m_loadPicture << m_clearPicture;

    // Chains the tab order in pairs, following the order in which the widgets were placed:
    // inventory type, cost method, number, barcode and so on down to the picture buttons.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));

    // Added empty here; buildAttributesPage fills the page and shows or hides its tab at each
    // FormShow.
    m_attributesPage = new QWidget(pageControl());
    pageControl()->addTab(m_attributesPage, QStringLiteral("货品属性"));

    // eventFilter reacts to the name losing the focus, the mnemonic gaining it and the purchase
    // price losing it.
    m_name->installEventFilter(this);
    m_mnemonic->installEventFilter(this);
    m_purchasePrice->installEventFilter(this);
    connect(m_type, &ButtonEdit::pickerRequested, this, [this] { guarded([this] { pickType(); }); });
    connect(m_newType, &QToolButton::clicked, this, [this] { guarded([this] { openTypes(); }); });
    connect(m_newUnit, &QToolButton::clicked, this, [this] { guarded([this] { openUnits(); }); });
    connect(m_loadPicture, &QPushButton::clicked, this, [this] { guarded([this] { askForPicture(); }); });
    connect(m_clearPicture, &QPushButton::clicked, this, [this] { guarded([this] { clearPicture(); }); });
    // The units are read again every time the list drops down.
    m_unit->setDropDownHandler([this](DbComboBox &) { guarded([this] { fillUnits(); }); });

    if (context.data)
        setDataSet(&context.data->Hp());
}

TfrmItemEdit::~TfrmItemEdit() = default;

// ---- showing

void TfrmItemEdit::buildAttributesPage()
{
    // The page is emptied on each build, so repeated shows do not stack up boxes.
    qDeleteAll(m_attributesPage->children());
    m_attributeBoxes.clear();
    QVector<GridColumn> attributes;
    if (context().global)
        attributes = itemAttributeColumns(context().global->SystemFunctionRight());
    for (int i = 0; i < attributes.size(); ++i) {
        // Absolute positions, 42 pixels apart: the third attribute (i = 2) sits at y 134, its
        // caption at x 160 and its box at x 223.
        const int top = 50 + 42 * i;
        auto *caption = new QLabel(attributes.at(i).title, m_attributesPage);
        caption->setGeometry(160, top, 54, 12);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setStyleSheet(QStringLiteral("QLabel { color: black; font-size: 12px; }"));
        auto *box = new QLineEdit(m_attributesPage);
        box->setObjectName(attributes.at(i).fieldName);
        box->setGeometry(223, top, 200, 20);
        box->setAccessibleName(attributes.at(i).title);
        caption->setBuddy(box);
        bindField(box, dataSource(), attributes.at(i).fieldName);
        if (!m_attributeBoxes.isEmpty())
            QWidget::setTabOrder(m_attributeBoxes.last(), box);
        m_attributeBoxes << box;
    }
    // The tab is hidden when the rights give no attribute columns.
    pageControl()->setTabVisible(pageControl()->indexOf(m_attributesPage), !attributes.isEmpty());
}

void TfrmItemEdit::loadReferenceLists()
{
    TData &data = *context().data;
    // Both datasets are opened if they are not active, and each combo gets one item per row, with
    // MC as its text and ID as its data.
    for (auto [box, dataSet] : {std::pair{m_inventoryType, &data.Hphsff()}, {m_costMethod, &data.HPHSFS()}}) {
        if (!dataSet->isActive())
            dataSet->open();
        box->clear();
        for (int row = 0; row < dataSet->recordCount(); ++row)
            box->addItem(dataSet->valueAt(row, dataSet->fieldIndex(QStringLiteral("MC"))).toString(),
                         dataSet->valueAt(row, dataSet->fieldIndex(QStringLiteral("ID"))));
        // Refreshed once the items exist, so the combo selects the row's current ID.
        if (FieldBinding *binding = FieldBinding::of(box))
            binding->refresh();
    }
}

void TfrmItemEdit::FormShow()
{
    setTableName(QStringLiteral("HP"));
    // Checked by dsBeforePost in this order, with the column names the message shows.
    setRequiredFields(QString());
    if (context().data) {
        // The lists are filled only when there is data; the attributes page is built either way.
        loadReferenceLists();
        fillUnits();
    }
    buildAttributesPage();
    TfrmComEdit::FormShow();
    keepUnitShown();
    showStoredPicture();
}

// ---- the row

void TfrmItemEdit::dsOnNewRecord(ClientDataSet &dataSet)
{
    TfrmComEdit::dsOnNewRecord(dataSet);
    // The base hook runs for every new record; the defaults are set only in Insert state.
    if (dataSet.state() != DataSetState::Insert)
        return;
    // The barcode starts as the item number, as BH stands after the base hook.
    dataSet.setValue(QStringLiteral("BARCODE"), dataSet.value(QStringLiteral("BH")));
    // Both lookup IDs default to 1; the sDataChange call below then sets HPSXID from the inventory
    // type with ID 1, if there is one.
    dataSet.setValue(QStringLiteral("HPHSFFID"), 1);
    dataSet.setValue(QStringLiteral("HPHSFSID"), 1);
    dataSet.setValue(QStringLiteral("ZT"), true);
    dataSet.setValue(QStringLiteral("IsMaterial"), true);
    dataSet.setValue(QStringLiteral("IsProduct"), true);
    sDataChange(QStringLiteral("HPHSFFID"));
}

void TfrmItemEdit::sDataChange(const QString &fieldName)
{
    ClientDataSet *ds = DataSet();
    // Returns while m_filling is set, so the HPSXID write below and the unit refill do not come
    // back in here.
    if (!ds || !ds->isActive() || m_filling)
        return;
    // An empty field name or DW, in any case, makes sure the row's unit is shown.
    if (fieldName.isEmpty() || fieldName.compare(QLatin1String("DW"), Qt::CaseInsensitive) == 0)
        keepUnitShown();
    if (fieldName.compare(QLatin1String("HPHSFFID"), Qt::CaseInsensitive) != 0)
        return;
    // The property is copied only while the row is being edited or inserted.
    if (ds->state() != DataSetState::Edit && ds->state() != DataSetState::Insert)
        return;
    // The item property follows the inventory type.
    ClientDataSet &types = context().data->Hphsff();
    // loadReferenceLists opens the types; while they are not active, HPSXID is left as it is.
    if (!types.isActive())
        return;
    const QVariant wanted = ds->value(QStringLiteral("HPHSFFID"));
    // Finds the type row whose ID equals HPHSFFID and copies its LB into HPSXID. If no row
    // matches, HPSXID is unchanged.
    for (int row = 0; row < types.recordCount(); ++row) {
        if (types.valueAt(row, types.fieldIndex(QStringLiteral("ID"))) == wanted) {
            // Set around the write, so the change to HPSXID returns at once from sDataChange.
            m_filling = true;
            ds->setValue(QStringLiteral("HPSXID"), types.valueAt(row, types.fieldIndex(QStringLiteral("LB"))));
            m_filling = false;
            return;
        }
    }
}

void TfrmItemEdit::dsBeforePost(ClientDataSet &dataSet)
{
    // A name saved while its box still had the focus (OK by its key) has not filled the mnemonic
    // yet: it is filled now, so that the front desk finds every item by one.
    if (!dataSet.asString(QStringLiteral("PM")).isEmpty() && dataSet.asString(QStringLiteral("ZJM")).isEmpty())
        dataSet.setValue(QStringLiteral("ZJM"), mnemonicCode(dataSet.asString(QStringLiteral("PM"))));
    // The required inputs, named by their columns; a type is only one with a key ("全部" is none).
    struct Required {
        const char *field;
        QWidget *box;
    };
    // Checked in this order, and the first empty one stops the save: the warning names the column
    // (for example "'PM'未录入, 请继续录入!"), the first page is shown and its box gets the focus. The
    // type also counts as empty when HPLBID is null, so a name without a key is refused.
    const Required required[] = {{"BH", keyBox()}, {"PM", m_name}, {"aHPLBMC", m_type}, {"DW", m_unit}};
    for (const Required &r : required) {
        const QString field = QString::fromLatin1(r.field);
        bool empty = dataSet.asString(field).isEmpty();
        if (field == QLatin1String("aHPLBMC"))
            empty = empty || dataSet.isNull(QStringLiteral("HPLBID"));
        if (!empty)
            continue;
        context().messages->warning(QStringLiteral("'") + field + QStringLiteral("'未录入, 请继续录入!"),
                                    kRequiredCaption);
        pageControl()->setCurrentIndex(0);
        r.box->setFocus(Qt::OtherFocusReason);
        // Thrown before the base hook, which then does not run for this save.
        throw AbortOperation();
    }
    TfrmComEdit::dsBeforePost(dataSet);
}

bool TfrmItemEdit::ApplyChanges(ClientDataSet &dataSet)
{
    ItemWrites writes(*context().data, *context().messages);
    // True only for a Done result.
    return writes.saveItem(dataSet) == WriteResult::Done;
}

bool TfrmItemEdit::stockRangeAccepted()
{
    ClientDataSet *ds = DataSet();
    if (!ds || !ds->isActive() || ds->isEmpty())
        return true;
    // Equal values pass: SX 10 with XX 10 is accepted, SX 10 with XX 5 is refused. A closed or
    // empty dataset has nothing to check.
    if (ds->asFloat(QStringLiteral("SX")) <= ds->asFloat(QStringLiteral("XX")))
        return true;
    context().messages->warning(QStringLiteral("最低库存应该小于最高库存，请重新输入！"));
    pageControl()->setCurrentIndex(0);
    m_minimumStock->setFocus(Qt::OtherFocusReason);
    return false;
}

void TfrmItemEdit::btnInsert_NewClick()
{
    bool accepted = false;
    // If the check throws inside guarded, accepted stays false and the base click does not run.
    guarded([this, &accepted] { accepted = stockRangeAccepted(); });
    if (accepted)
        TfrmComEdit::btnInsert_NewClick();
}

void TfrmItemEdit::btnOk_NewClick()
{
    bool accepted = false;
    guarded([this, &accepted] { accepted = stockRangeAccepted(); });
    if (accepted)
        TfrmComEdit::btnOk_NewClick();
}

void TfrmItemEdit::MyAfterApplyUpdates()
{
    // The row is saved: a picture chosen for it meanwhile goes with it.
    if (m_chosenPicture.isEmpty())
        return;
    ItemPictureStore store(*context().data, *context().messages);
    if (store.store(DataSet()->value(QStringLiteral("ID")), m_chosenPicture)) {
        m_chosenFile.clear();
        m_chosenPicture = {};
    }
}

void TfrmItemEdit::dsAfterScroll(ClientDataSet &)
{
    // Another item (moved to, or a new one started): its own picture, nothing chosen.
    m_chosenFile.clear();
    m_chosenPicture = {};
    showStoredPicture();
    pageControl()->setCurrentIndex(0);
}

// ---- field rules

bool TfrmItemEdit::eventFilter(QObject *watched, QEvent *event)
{
    // The event is always passed on to the base filter and is never consumed here.
    if ((watched == m_name && event->type() == QEvent::FocusOut)
        || (watched == m_mnemonic && event->type() == QEvent::FocusIn))
        guarded([this] { fillMnemonic(); });
    else if (watched == m_purchasePrice && event->type() == QEvent::FocusOut)
        guarded([this] { fillPricesFromPurchase(); });
    return TfrmComEdit::eventFilter(watched, event);
}

void TfrmItemEdit::fillMnemonic()
{
    ClientDataSet *ds = DataSet();
    if (!ds || !ds->isActive() || ds->isEmpty())
        return;
    const QString name = ds->asString(QStringLiteral("PM"));
    // Only when the name is set and the mnemonic is empty both in the row and in its box, so a
    // typed mnemonic that is not yet in the row is not overwritten.
    if (name.isEmpty() || !ds->asString(QStringLiteral("ZJM")).isEmpty() || !m_mnemonic->text().isEmpty())
        return;
    // Written through the data source, so the box shows it too.
    dataSource()->writeValue(QStringLiteral("ZJM"), mnemonicCode(name));
}

void TfrmItemEdit::fillPricesFromPurchase()
{
    ClientDataSet *ds = DataSet();
    // A null purchase price leaves the other prices alone.
    if (!ds || !ds->isActive() || ds->isEmpty() || ds->isNull(QStringLiteral("JJ")))
        return;
    const QVariant purchase = ds->value(QStringLiteral("JJ"));
    // Only the prices that are zero take the purchase price: with JJ 12, JJJ 0 and JQJ 15, JJJ
    // becomes 12 and JQJ stays 15.
    for (const char *field : {"JJJ", "JQJ"}) {
        const QString name = QString::fromLatin1(field);
        if (ds->asFloat(name) == 0)
            dataSource()->writeValue(name, purchase);
    }
}

void TfrmItemEdit::pickType()
{
    TSearchItemTypeFrm picker(context());
    // A cancelled picker changes nothing.
    if (context().windows->exec(picker) != QDialog::Accepted)
        return;
    chooseType(picker.ResultKey(), picker.ResultText());
}

void TfrmItemEdit::chooseType(const QString &key, const QString &name)
{
    // Nothing is written when the row cannot be put into edit.
    if (!dataSource()->edit())
        return;
    // An empty key is stored as null, which dsBeforePost then refuses as no type.
    DataSet()->setValue(QStringLiteral("HPLBID"), key.isEmpty() ? QVariant() : QVariant(key));
    dataSource()->writeValue(QStringLiteral("aHPLBMC"), name);
}

void TfrmItemEdit::openTypes()
{
    // The picker reads the types afresh every time, so a type made here is offered at once.
    showModalWindow<TItemTypeFrm>(context(), context());
}

void TfrmItemEdit::openUnits()
{
    showModalWindow<TPub_ProjectFrm>(context(), context());
    // Refilled after the units window closes, so units added or changed there are offered.
    fillUnits();
}

void TfrmItemEdit::fillUnits()
{
    if (!context().data)
        return;
    // The text shown is kept before clearing the list; m_filling keeps sDataChange out while the
    // list is rebuilt.
    m_filling = true;
    const QString shown = m_unit->currentText();
    m_unit->clear();
    QStringList units;
    {
        // The lease ends with this block, before the items are added.
        ScratchLease rows = context().data->borrowScratch();
        fillCodeList(units, QString::fromUtf16(kUnitsOfMeasureList), *rows);
    }
    m_unit->addItems(units);
    m_filling = false;
    // A unit that was shown but is gone from the new list is added back at the end.
    if (m_unit->findText(shown) < 0 && !shown.isEmpty())
        m_unit->addItem(shown);
    keepUnitShown();
}

void TfrmItemEdit::keepUnitShown()
{
    // A unit the list no longer offers (deleted since) is still the item's and is shown.
    ClientDataSet *ds = DataSet();
    if (!ds || !ds->isActive() || ds->isEmpty())
        return;
    const QString unit = ds->asString(QStringLiteral("DW"));
    // The row's unit is added when the list lacks it, and the binding is refreshed so the combo
    // selects it.
    if (!unit.isEmpty() && m_unit->findText(unit) < 0)
        m_unit->addItem(unit);
    if (FieldBinding *binding = FieldBinding::of(m_unit))
        binding->refresh();
}

// ---- pictures

bool TfrmItemEdit::itemIsStored() const
{
    ClientDataSet *ds = DataSet();
    // Insert state, or a row still marked Inserted (posted but not yet applied), counts as not
    // stored, so its picture waits for the save.
    if (!ds || !ds->isActive() || ds->isEmpty() || ds->state() == DataSetState::Insert)
        return false;
    const int row = ds->recNo();
    return row >= 0 && ds->rowStatus(row) != RowStatus::Inserted;
}

void TfrmItemEdit::showPicture(const QByteArray &bytes, const QString &extension)
{
    // Cleared first, so an image that fails to decode leaves an empty label rather than the
    // previous picture.
    m_picture->clear();
    const QImage image = decodePicture(bytes, extension);
    if (!image.isNull())
        m_picture->setPixmap(QPixmap::fromImage(image));
}

void TfrmItemEdit::showStoredPicture()
{
    m_picture->clear();
    // Inserted rows, and a form without data, show no stored picture.
    if (!itemIsStored() || !context().data)
        return;
    ItemPictureStore store(*context().data, *context().messages);
    const ItemPicture picture = store.load(DataSet()->value(QStringLiteral("ID")));
    showPicture(picture.bytes, picture.extension);
}

void TfrmItemEdit::askForPicture()
{
    FileDialogRequest request;
    request.caption = QStringLiteral("载入图片");
    request.filters = {QStringLiteral("all (*.jpg *.jpeg *.bmp)"), QStringLiteral("*.jpg;*.jpeg (*.jpg *.jpeg)"),
                       QStringLiteral("*.bmp (*.bmp)")};
    request.selectedFilter = request.filters.first();
    const FileDialogAnswer answer = context().files->openFile(this, request);
    if (!answer.path.isEmpty())
        loadPicture(answer.path);
}

void TfrmItemEdit::loadPicture(const QString &path)
{
    QFile file(path);
    ItemPicture picture;
    // The lower-cased suffix with a leading dot, as decodePicture expects: "Dish.JPG" gives
    // ".jpg".
    picture.extension = QLatin1Char('.') + QFileInfo(path).suffix().toLower();
    if (file.open(QIODevice::ReadOnly))
        picture.bytes = file.readAll();
    // An unreadable or empty file, or one that does not decode, gets the warning; nothing is shown
    // or kept.
    if (picture.bytes.isEmpty() || decodePicture(picture.bytes, picture.extension).isNull()) {
        context().messages->warning(kNotAPicture);
        return;
    }
    showPicture(picture.bytes, picture.extension);
    // A stored item gets the picture written at once; if that fails, the picture it already had is
    // shown again.
    if (itemIsStored()) {
        ItemPictureStore store(*context().data, *context().messages);
        if (!store.store(DataSet()->value(QStringLiteral("ID")), picture))
            showStoredPicture();  // the old one is still the item's
        return;
    }
    // A new item: stored with its save.
    m_chosenFile = path;
    m_chosenPicture = picture;
}

void TfrmItemEdit::clearPicture()
{
    ClientDataSet *ds = DataSet();
    // A row with a null ID has no picture to remove; a picture chosen for it is kept.
    if (!ds || !ds->isActive() || ds->isEmpty() || ds->isNull(QStringLiteral("ID")))
        return;
    const MessageButton answer =
        context().messages->question(QStringLiteral("确实要删除图片吗？"), QStringLiteral("询问"));
    if (answer != MessageButton::Yes)
        return;
    // The chosen picture is dropped before the remove, whatever the remove returns.
    m_chosenFile.clear();
    m_chosenPicture = {};
    ItemPictureStore store(*context().data, *context().messages);
    // The label is cleared only when the remove succeeds.
    if (store.remove(ds->value(QStringLiteral("ID"))))
        m_picture->clear();
}

}  // namespace zq::client
