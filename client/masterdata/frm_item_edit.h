#pragma once
// TfrmItemEdit, one item (HP): "基础资料增加" when adding, "基础资料修改" when editing. It edits the
// item list's dataset in place.
//
// A new item gets the next ID and that ID as four-digit number and bar code, inventory type and
// cost method 1, and is in use, material and product. While editing:
//   - the inventory type sets the item property (HPSXID) to its LB;
//   - leaving the name, or entering the mnemonic box, with a name and no mnemonic fills the
//     mnemonic from the name, and so does a save with none (a mnemonic the user typed is never
//     overwritten);
//   - leaving the purchase price with a value fills an empty or zero sale and retail price;
//   - the type comes from the type picker ("全部" gives no type, which the save refuses);
//   - the unit is a value of the code list "计量单位", read again whenever the list drops down.
//
// "确定(&O)" and "新增(&A)" refuse a minimum stock above the maximum ("最低库存应该小于最高库存，请重新
// 输入！"), an empty number, name, type or unit ("'PM'未录入, 请继续录入!"), and a name and
// specification another item has ("【货品名称,货品规格】不能重复，请重新输入！", checked on the server
// in the same write as the save, an empty specification counting as none).
//
// Pictures (JPEG or bitmap, through QImage): "载入图片" shows the file ("不支持图片格式！" when it is
// no picture) and stores it at once for an item already saved, or with the save for a new one;
// the old picture is replaced in one step, so it stays when storing the new one fails ("保存图片
// 失败！"). "清空图片" deletes it after "确实要删除图片吗？".
//
// The "货品属性" tab holds an input for each item attribute the company settings name (none: the
// tab is hidden).
#include "client/framework/com_edit.h"
#include "client/masterdata/operations/items.h"

#include <QByteArray>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace zq::client {

class ButtonEdit;
class DbComboBox;

class TfrmItemEdit : public TfrmComEdit {
    Q_OBJECT
public:
    explicit TfrmItemEdit(UiContext &context, QWidget *parent = nullptr);
    ~TfrmItemEdit() override;

    QComboBox *inventoryTypeBox() const { return m_inventoryType; }
    QComboBox *costMethodBox() const { return m_costMethod; }
    QLineEdit *numberBox() const { return keyBox(); }
    QLineEdit *barcodeBox() const { return m_barcode; }
    QLineEdit *nameBox() const { return m_name; }
    QLineEdit *specificationBox() const { return m_specification; }
    ButtonEdit *typeBox() const { return m_type; }
    QToolButton *newTypeButton() const { return m_newType; }
    DbComboBox *unitBox() const { return m_unit; }
    QToolButton *newUnitButton() const { return m_newUnit; }
    QLineEdit *mnemonicBox() const { return m_mnemonic; }
    QLineEdit *purchasePriceBox() const { return m_purchasePrice; }
    QLineEdit *retailPriceBox() const { return m_retailPrice; }
    QLineEdit *salePriceBox() const { return m_salePrice; }
    QLineEdit *minimumStockBox() const { return m_minimumStock; }
    QLineEdit *maximumStockBox() const { return m_maximumStock; }
    QPlainTextEdit *remarksBox() const { return m_remarks; }
    QCheckBox *inUseBox() const { return m_inUse; }
    QCheckBox *materialBox() const { return m_material; }
    QCheckBox *productBox() const { return m_product; }
    QLabel *pictureBox() const { return m_picture; }
    QPushButton *loadPictureButton() const { return m_loadPicture; }
    QPushButton *clearPictureButton() const { return m_clearPicture; }
    QWidget *attributesPage() const { return m_attributesPage; }
    // The attribute inputs, in attribute order.
    QList<QLineEdit *> attributeBoxes() const { return m_attributeBoxes; }
    // The file chosen since the last save and not stored yet (empty: none).
    QString chosenPictureFile() const { return m_chosenFile; }

    // The type picker's choice (an empty key: the root "全部").
    void chooseType(const QString &key, const QString &name);
    // "载入图片" with this file; "清空图片".
    void loadPicture(const QString &path);
    void clearPicture();

    void FormShow() override;
    void btnInsert_NewClick() override;
    void btnOk_NewClick() override;
    void dsOnNewRecord(ClientDataSet &dataSet) override;
    void dsBeforePost(ClientDataSet &dataSet) override;
    void dsAfterScroll(ClientDataSet &dataSet) override;
    void sDataChange(const QString &fieldName) override;
    void MyAfterApplyUpdates() override;
    bool ApplyChanges(ClientDataSet &dataSet) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildAttributesPage();
    void loadReferenceLists();
    void fillUnits();
    void keepUnitShown();
    bool stockRangeAccepted();
    void fillMnemonic();
    void fillPricesFromPurchase();
    void pickType();
    void openTypes();
    void openUnits();
    void askForPicture();
    void showPicture(const QByteArray &bytes, const QString &extension);
    void showStoredPicture();
    bool itemIsStored() const;

    QComboBox *m_inventoryType = nullptr;
    QComboBox *m_costMethod = nullptr;
    QLineEdit *m_barcode = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_specification = nullptr;
    ButtonEdit *m_type = nullptr;
    QToolButton *m_newType = nullptr;
    DbComboBox *m_unit = nullptr;
    QToolButton *m_newUnit = nullptr;
    QLineEdit *m_mnemonic = nullptr;
    QLineEdit *m_purchasePrice = nullptr;
    QLineEdit *m_retailPrice = nullptr;
    QLineEdit *m_salePrice = nullptr;
    QLineEdit *m_minimumStock = nullptr;
    QLineEdit *m_maximumStock = nullptr;
    QPlainTextEdit *m_remarks = nullptr;
    QCheckBox *m_inUse = nullptr;
    QCheckBox *m_material = nullptr;
    QCheckBox *m_product = nullptr;
    QLabel *m_picture = nullptr;
    QPushButton *m_loadPicture = nullptr;
    QPushButton *m_clearPicture = nullptr;
    QWidget *m_attributesPage = nullptr;
    QList<QLineEdit *> m_attributeBoxes;

    QString m_chosenFile;
    ItemPicture m_chosenPicture;
    bool m_filling = false;
};

}  // namespace zq::client
