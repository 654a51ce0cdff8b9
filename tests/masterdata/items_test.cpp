// The item list, the item form with its pictures, the item types and the front desk's search of
// what the item form entered, driven offscreen against the in-process server.
#include "client/data/mnemonic.h"
#include "client/framework/data_grid.h"
#include "client/framework/db_tree.h"
#include "client/framework/field_binding.h"
#include "client/frontdesk/operations/consumption.h"
#include "client/masterdata/frm_hp.h"
#include "client/masterdata/frm_item_edit.h"
#include "client/masterdata/item_type_frm.h"
#include "client/masterdata/operations/code_trees.h"
#include "client/session/core/system_function_right.h"
#include "server/db/connection.h"
#include "tests/framework/kh_edit_form.h"
#include "tests/masterdata/masterdata_fixture.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace zq::client;
using zq::client::test::replaceText;
using zq::test::q;

namespace {

// The fixture builds a type tree three levels deep with a second root, for the tree, filter and
// delete tests.
class ItemsTest : public zq::test::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        // Nothing below can run without the base fixture's server and data.
        if (HasFatalFailure())
            return;
        // writeImage saves the test pictures into this folder.
        ASSERT_TRUE(pictures.isValid());
        // 热菜 (2) and 凉菜 (3) under 菜品 (1), 川菜 (4) under 热菜; 酒水 (5) at the top.
        exec("insert into Pub_ItemType (ItemType, TypeName, ParentCode, TypeCode, ZT) values (1, '菜品', Null, '01', "
             "0)");
        exec(
            "insert into Pub_ItemType (ItemType, TypeName, ParentCode, TypeCode, ZT) values (2, '热菜', 1, '0101', 0)");
        exec(
            "insert into Pub_ItemType (ItemType, TypeName, ParentCode, TypeCode, ZT) values (3, '凉菜', 1, '0102', 0)");
        exec("insert into Pub_ItemType (ItemType, TypeName, ParentCode, TypeCode, ZT) values (4, '川菜', 2, '010101', "
             "0)");
        exec("insert into Pub_ItemType (ItemType, TypeName, ParentCode, TypeCode, ZT) values (5, '酒水', Null, '02', "
             "0)");
    }

    void addItem(int id, const char *number, const char *name, const char *specification, int type)
    {
        // The barcode repeats the number, the unit is always 份 and JJJ is 10. A null specification
        // stores NULL, not an empty string, which the uniqueness test relies on.
        exec("insert into HP (ID, BH, BARCODE, PM, GG, DW, HPLBID, JJJ, ZT) values (:id, :bh, :bh, :pm, :gg, '份', "
             ":type, 10, 1)",
             {{q("id"), id},
              {q("bh"), q(number)},
              {q("pm"), q(name)},
              {q("gg"), specification ? QVariant(q(specification)) : QVariant()},
              {q("type"), type}});
    }

    void onItemForm(const char *caption, std::function<void(TfrmItemEdit &)> step)
    {
        // The step runs when the list opens an item form with this caption. Forms scheduled one
        // after another are taken in order.
        later<TfrmItemEdit>(q(caption), step);
    }

    // Fills the inputs every save needs: name, type, unit.
    static void fillRequired(TfrmItemEdit &form, const char *name, const char *type = "热菜",
                             const QString &key = q("2"))
    {
        // chooseType takes the type's key and its shown name. The default key "2" is 热菜 from
        // SetUp.
        replaceText(form.nameBox(), q(name));
        form.chooseType(key, q(type));
        const int unit = form.unitBox()->findText(q("份"));
        ASSERT_GE(unit, 0);
        form.unitBox()->setCurrentIndex(unit);
        // setCurrentIndex alone does not emit activated, so the signal is sent by hand and the
        // form handles the choice as a user's.
        emit form.unitBox()->activated(unit);
    }

    QString writeImage(const char *fileName, const char *format, QColor colour)
    {
        // An 8 by 8 image of one colour, so any pixel shows the colour that was stored.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = pictures.filePath(q(fileName));
        EXPECT_TRUE(image.save(path, format)) << fileName;
        return path;
    }

    // A JPEG keeps its colour only nearly.
    static bool isRed(const QPixmap &picture)
    {
        // Only pixel (0, 0) is read, with wide margins, because JPEG compression shifts the colour
        // a little.
        const QColor colour = picture.toImage().pixelColor(0, 0);
        return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
    }

    QTemporaryDir pictures;
};

TEST_F(ItemsTest, TheFirstItemTakesKeyOneAsNumberAndBarCodeWithTheFormsDefaults)
{
    TfrmHp list(ui);
    onItemForm("基础资料增加", [&](TfrmItemEdit &form) {
        // With an empty HP table the new key is 1. Number and barcode are the key with four
        // digits.
        EXPECT_EQ(form.DataSet()->value(q("ID")).toInt(), 1);
        EXPECT_EQ(form.numberBox()->text(), q("0001"));
        EXPECT_EQ(form.barcodeBox()->text(), q("0001"));
        EXPECT_TRUE(form.inUseBox()->isChecked());
        EXPECT_TRUE(form.materialBox()->isChecked());
        EXPECT_TRUE(form.productBox()->isChecked());
        EXPECT_EQ(form.inventoryTypeBox()->currentText(), q("库存商品"));
        EXPECT_EQ(form.costMethodBox()->currentText(), q("移动加权平均"));
        EXPECT_EQ(form.DataSet()->value(q("HPSXID")).toInt(), 1);
        // The item property follows the inventory type.
        const int service = form.inventoryTypeBox()->findText(q("服务/劳务"));
        // Choosing 服务/劳务 changes HPSXID from 1 to 2, so the property follows the inventory type.
        form.inventoryTypeBox()->setCurrentIndex(service);
        emit form.inventoryTypeBox()->activated(service);
        EXPECT_EQ(form.DataSet()->value(q("HPSXID")).toInt(), 2);
        fillRequired(form, "宫保鸡丁");
        form.okButton()->click();
    });
    run<TfrmHp>(list, [&](TfrmHp &w) { w.aNew()->trigger(); });
    // ZJM GBJD comes from the name, and HPSXID 2 comes from the service choice made above.
    EXPECT_EQ(rows("select ID, BH, BARCODE, PM, HPLBID, DW, ZJM, HPHSFFID, HPSXID, HPHSFSID, ZT, IsMaterial, "
                   "IsProduct from HP"),
              QStringList{q("1|0001|0001|宫保鸡丁|2|份|GBJD|2|2|1|1|1|1")});
}

TEST_F(ItemsTest, TheMnemonicComesFromTheNameUnlessOneWasTyped)
{
    TfrmHp list(ui);
    onItemForm("基础资料增加", [&](TfrmItemEdit &form) {
        form.activateWindow();
        // The focus changes below only send focus events to an active window, so the test waits
        // for it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.nameBox()->setFocus();
        replaceText(form.nameBox(), q("宫保鸡丁"));
        // Leaving the name box fills the empty mnemonic with the name's initials.
        form.mnemonicBox()->setFocus();  // leaving the name, entering the mnemonic
        EXPECT_EQ(form.mnemonicBox()->text(), q("GBJD"));
        replaceText(form.mnemonicBox(), q("GB"));
        replaceText(form.nameBox(), q("宫保虾球"));
        form.nameBox()->setFocus();
        // After a typed mnemonic, a new name and another focus change leave "GB" in place.
        form.mnemonicBox()->setFocus();
        EXPECT_EQ(form.mnemonicBox()->text(), q("GB"));
        form.cancelButton()->click();
    });
    run<TfrmHp>(list, [&](TfrmHp &w) { w.aNew()->trigger(); });
}

TEST_F(ItemsTest, ThePurchasePriceFillsAnEmptySaleAndRetailPrice)
{
    addItem(1, "0001", "可乐", "听", 5);
    // Sale price 8 is set, and retail price 0 counts as empty, so only the retail price follows
    // the purchase price.
    exec("update HP set JJJ=8, JQJ=0 where ID=1");
    TfrmHp list(ui);
    onItemForm("基础资料增加", [&](TfrmItemEdit &form) {
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // The fill happens when the purchase price box loses focus, hence the move to the name
        // box.
        form.purchasePriceBox()->setFocus();
        replaceText(form.purchasePriceBox(), q("12.5"));
        form.nameBox()->setFocus();
        EXPECT_EQ(form.salePriceBox()->text(), q("12.5"));
        EXPECT_EQ(form.retailPriceBox()->text(), q("12.5"));
        form.cancelButton()->click();
    });
    onItemForm("基础资料修改", [&](TfrmItemEdit &form) {
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.purchasePriceBox()->setFocus();
        replaceText(form.purchasePriceBox(), q("3"));
        form.nameBox()->setFocus();
        EXPECT_EQ(form.salePriceBox()->text(), q("8"));  // set already: stays
        EXPECT_EQ(form.retailPriceBox()->text(), q("3"));
        form.okButton()->click();
    });
    run<TfrmHp>(list, [&](TfrmHp &w) {
        // The first trigger takes the add form, which is cancelled. The second takes the modify
        // form on item 1, which is saved.
        w.aNew()->trigger();
        w.aModify()->trigger();
    });
    // Purchase 3, sale kept at 8, retail filled with 3.
    EXPECT_EQ(rows("select JJ, JJJ, JQJ from HP where ID=1"), QStringList{q("3|8|3")});
}

TEST_F(ItemsTest, MinimumStockAboveMaximumIsRefusedOnOkAndOnNew)
{
    TfrmHp list(ui);
    onItemForm("基础资料增加", [&](TfrmItemEdit &form) {
        fillRequired(form, "红烧肉");
        replaceText(form.minimumStockBox(), q("11"));
        replaceText(form.maximumStockBox(), q("10"));
        // Both buttons must refuse with exactly one message, so the messages are cleared before
        // each click. The form stays open.
        for (QPushButton *button : {form.okButton(), form.insertButton()}) {
            messages.clear();
            button->click();
            EXPECT_EQ(messages.texts(), QStringList{q("最低库存应该小于最高库存，请重新输入！")});
            EXPECT_TRUE(form.isVisible());
        }
        // The check refuses only a minimum above the maximum, so equal values pass.
        replaceText(form.minimumStockBox(), q("10"));  // equal passes
        form.okButton()->click();
    });
    run<TfrmHp>(list, [&](TfrmHp &w) { w.aNew()->trigger(); });
    EXPECT_EQ(rows("select PM, SX, XX from HP"), QStringList{q("红烧肉|10|10")});
}

TEST_F(ItemsTest, NameAndSpecificationAreUniqueTogetherAndAnEmptySpecificationIsNone)
{
    addItem(1, "0001", "米饭", "大", 1);
    addItem(2, "0002", "豆浆", nullptr, 1);
    struct Case {
        const char *name;
        const char *specification;
        bool accepted;
    } const cases[] = {
        {"米饭", "小", true},
        {"米饭", "大", false},
        {"豆浆", "", false},  // the stored one has none
        {"豆浆", "杯", true},
    };
    // Each case opens a fresh list and form with no messages left over.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.specification);
        messages.clear();
        TfrmHp list(ui);
        onItemForm("基础资料增加", [&](TfrmItemEdit &form) {
            // All cases use type 菜品, key 1, the same type as the stored items.
            fillRequired(form, c.name, "菜品", q("1"));
            replaceText(form.specificationBox(), q(c.specification));
            form.okButton()->click();
            // A refused save keeps the form open with one message, so it has to be cancelled here.
            if (!c.accepted) {
                EXPECT_EQ(messages.texts(), QStringList{q("【货品名称,货品规格】不能重复，请重新输入！")});
                EXPECT_TRUE(form.isVisible());
                form.cancelButton()->click();
            }
        });
        run<TfrmHp>(list, [&](TfrmHp &w) { w.aNew()->trigger(); });
        // Either way exactly one row matches: the new one if accepted, the stored one if refused.
        // iif maps a NULL GG to '', so 豆浆 with "" matches the stored row with NULL.
        EXPECT_EQ(count("select count(*) from HP where PM=:pm and iif(isnull(GG), '', GG)=:gg",
                        {{q("pm"), q(c.name)}, {q("gg"), q(c.specification)}}),
                  1);
    }
    // The two stored items plus the two accepted cases.
    EXPECT_EQ(count("select count(*) from HP"), 4);
}

TEST_F(ItemsTest, RequiredInputsAreNamedByTheirColumnsAndTheRootIsNoType)
{
    TfrmHp list(ui);
    onItemForm("基础资料增加", [&](TfrmItemEdit &form) {
        // With nothing filled, the name is the first input checked, and the message names its
        // column PM.
        form.okButton()->click();
        EXPECT_EQ(messages.last().text, q("'PM'未录入, 请继续录入!"));
        EXPECT_EQ(messages.last().caption, q("录入错误"));
        // The focus moves to the name box; offscreen the window may not be active, so that case is
        // allowed too.
        EXPECT_TRUE(form.nameBox()->hasFocus() || !form.isActiveWindow());
        fillRequired(form, "凉拌黄瓜");
        // The root 全部 with an empty key is shown in the box but counts as no type, so the save
        // names aHPLBMC.
        form.chooseType(QString(), q("全部"));
        EXPECT_EQ(form.typeBox()->text(), q("全部"));
        form.okButton()->click();
        EXPECT_EQ(messages.last().text, q("'aHPLBMC'未录入, 请继续录入!"));
        EXPECT_TRUE(form.isVisible());
        form.chooseType(q("3"), q("凉菜"));
        form.okButton()->click();
    });
    run<TfrmHp>(list, [&](TfrmHp &w) { w.aNew()->trigger(); });
    EXPECT_EQ(rows("select PM, HPLBID from HP"), QStringList{q("凉拌黄瓜|3")});
}

TEST_F(ItemsTest, AClickOnATypeListsItsItemsAndThoseOfTheTypesDirectlyUnderIt)
{
    addItem(1, "0001", "米饭", nullptr, 1);
    addItem(2, "0002", "回锅肉", nullptr, 2);
    addItem(3, "0003", "麻婆豆腐", nullptr, 4);  // a grandchild of 菜品
    addItem(4, "0004", "啤酒", nullptr, 5);
    // Type 99 has no row in Pub_ItemType, yet the item is still listed, with an empty type name.
    addItem(5, "0005", "茶位费", nullptr, 99);  // a type that is not there
    auto names = [](ClientDataSet &items) {
        QStringList result;
        for (int row = 0; row < items.recordCount(); ++row)
            result << items.valueAt(row, items.fieldIndex(q("PM"))).toString();
        return result;
    };
    TfrmHp list(ui);
    run<TfrmHp>(list, [&](TfrmHp &w) {
        EXPECT_EQ(w.windowTitle(), q("货品资料"));
        EXPECT_TRUE(w.leftPanel()->isVisible());
        EXPECT_EQ(names(*w.DataSet()), (QStringList{q("米饭"), q("回锅肉"), q("麻婆豆腐"), q("啤酒"), q("茶位费")}));
        EXPECT_EQ(w.DataSet()->valueAt(4, w.DataSet()->fieldIndex(q("aHPLBMC"))).toString(), QString());
        // 菜品 (1) lists its own item and 热菜's (2). 麻婆豆腐 of type 4, two levels down, and 啤酒 of type
        // 5 are left out.
        w.tree()->selectNode(w.tree()->nodes().find(q("1")));
        w.TreeNodeSelected(false);
        EXPECT_EQ(names(*w.DataSet()), (QStringList{q("米饭"), q("回锅肉")}));
        // The root with true lists every item again, including the one whose type is missing.
        w.tree()->selectNode(w.tree()->RootNode());
        w.TreeNodeSelected(true);
        EXPECT_EQ(w.DataSet()->recordCount(), 5);
    });
}

TEST_F(ItemsTest, AnItemOnAnyLineIsNotDeletedTheFrontDesksIncluded)
{
    addItem(1, "0001", "米饭", nullptr, 1);
    addItem(2, "0002", "可乐", nullptr, 5);
    // An order line refers to item 1, so 米饭 counts as referenced.
    exec("insert into CY_KD (ID, DJBH, CTBH, HPID, SL, DJ, NSL) values (1, 'CY2024010001', 'A01', 1, 1, 2, 1)");
    TfrmHp list(ui);
    run<TfrmHp>(list, [&](TfrmHp &w) {
        ASSERT_TRUE(w.DataSet()->locate(q("PM"), q("米饭")));
        // The delete asks first. The scripted Yes answers that question, and the refusal comes
        // after it.
        messages.script(MessageButton::Yes);
        w.aDel()->trigger();
        EXPECT_EQ(messages.last().text, q("该数据已被引用,不能删除！"));
        EXPECT_EQ(messages.last().caption, q("资料删除失败"));
        EXPECT_EQ(w.DataSet()->recordCount(), 2);
        ASSERT_TRUE(w.DataSet()->locate(q("PM"), q("可乐")));
        messages.script(MessageButton::Yes);
        w.aDel()->trigger();
        EXPECT_EQ(w.DataSet()->recordCount(), 1);
    });
    // Only the unreferenced 可乐 was deleted.
    EXPECT_EQ(rows("select PM from HP"), QStringList{q("米饭")});
}

TEST_F(ItemsTest, TheTypeTreeMenuAddsTopLevelTypesRenamesAndDeletesWithItsChecks)
{
    addItem(1, "0001", "啤酒", nullptr, 5);
    TfrmHp list(ui);
    run<TfrmHp>(list, [&](TfrmHp &w) {
        // New: at the top whatever is selected.
        w.tree()->selectNode(w.tree()->nodes().find(q("2")));
        // The scripted handler fills the dialog with this caption when the following trigger opens
        // it.
        windows.script(q("编辑商品类型"), [&](QDialog &dialog) {
            auto &edit = static_cast<TfrmItemTypeEdit &>(dialog);
            EXPECT_TRUE(edit.nameBox()->text().isEmpty());
            replaceText(edit.nameBox(), q("主食"));
            edit.okButton()->click();
        });
        w.aNewType()->trigger();
        ASSERT_NE(w.tree()->nodes().find(q("6")), nullptr);
        EXPECT_EQ(w.tree()->nodes().find(q("6"))->parent(), w.tree()->RootNode());
        // Rename: the selected type's name in the box.
        w.tree()->selectNode(w.tree()->nodes().find(q("3")));
        windows.script(q("编辑商品类型"), [&](QDialog &dialog) {
            auto &edit = static_cast<TfrmItemTypeEdit &>(dialog);
            EXPECT_EQ(edit.nameBox()->text(), q("凉菜"));
            replaceText(edit.nameBox(), q("冷盘"));
            edit.okButton()->click();
        });
        w.aRenameType()->trigger();
        // Delete: not with types below it, not with items of it, otherwise at once.
        w.tree()->selectNode(w.tree()->nodes().find(q("1")));
        w.aDeleteType()->trigger();
        EXPECT_EQ(messages.last().text, q("有子节点，不能删除！"));
        w.tree()->selectNode(w.tree()->nodes().find(q("5")));
        w.aDeleteType()->trigger();
        EXPECT_EQ(messages.last().text, q("该数据已被引用,不能删除！"));
        EXPECT_EQ(messages.last().caption, q("资料删除失败"));
        w.tree()->selectNode(w.tree()->nodes().find(q("3")));
        w.aDeleteType()->trigger();
        EXPECT_EQ(w.tree()->nodes().find(q("3")), nullptr);
    });
    EXPECT_EQ(rows("select ItemType, TypeName, ParentCode from Pub_ItemType where ItemType in (3, 6)"),
              QStringList{q("6|主食|NULL")});
    // The tree's deletes ask no question: no answer was scripted, and none was needed.
    EXPECT_EQ(messages.unscriptedQuestions(), 0);
}

TEST_F(ItemsTest, TheTypeWindowKeepsCodesUniqueAndRefusesTypesInUse)
{
    addItem(1, "0001", "啤酒", nullptr, 5);
    TItemTypeFrm window(ui);
    run<TItemTypeFrm>(window, [&](TItemTypeFrm &w) {
        EXPECT_TRUE(w.aExportSql()->isVisible());
        EXPECT_EQ(w.TableName(), q("pub_ItemType"));
        w.tree()->selectNode(w.tree()->nodes().find(q("2")));
        // The new type is placed under the selected 热菜, takes key 6, and its code box starts with
        // the key as text.
        w.aAdd()->trigger();
        EXPECT_EQ(w.DataSet()->value(q("ItemType")).toInt(), 6);
        EXPECT_EQ(w.codeBox()->text(), q("6"));
        EXPECT_EQ(w.parentBox()->text(), q("热菜"));
        replaceText(w.nameBox(), q("湘菜"));
        replaceText(w.codeBox(), q("0101"));  // 热菜's code
        // The save fails on a code already used by another type and keeps the typed name for a
        // retry.
        EXPECT_FALSE(w.aSaveExecute());
        EXPECT_EQ(messages.last().text, q("已有同名类型代码，请重新设置类型代码"));
        EXPECT_EQ(w.nameBox()->text(), q("湘菜"));
        replaceText(w.codeBox(), q("010102"));
        EXPECT_TRUE(w.aSaveExecute());
        ASSERT_NE(w.tree()->nodes().find(q("6")), nullptr);
        EXPECT_EQ(w.tree()->nodes().find(q("6"))->parent()->key(), q("2"));
        // A type cannot go under itself or below.
        w.tree()->selectNode(w.tree()->nodes().find(q("2")));
        // 川菜 (4) lies under 热菜, so it cannot become 热菜's parent. The choice is refused and editing
        // ends.
        w.chooseParent(q("4"), q("川菜"));
        EXPECT_EQ(messages.last().text, q("不能选择本类别或其下级类别作为上级类型！"));
        EXPECT_FALSE(w.isEditing());
        // Deleting a type with items is refused by the write itself.
        w.tree()->selectNode(w.tree()->nodes().find(q("5")));
        messages.script(MessageButton::Yes);
        w.aDelete()->trigger();
        EXPECT_EQ(messages.last().text, q("该数据已被引用,不能删除！"));
        EXPECT_NE(w.tree()->nodes().find(q("5")), nullptr);
        // A leaf without items: asked, then gone.
        w.tree()->selectNode(w.tree()->nodes().find(q("3")));
        messages.script(MessageButton::Yes);
        w.aDelete()->trigger();
        EXPECT_EQ(w.tree()->nodes().find(q("3")), nullptr);
        w.aBack()->trigger();
    });
    EXPECT_EQ(rows("select TypeName, ParentCode, TypeCode from Pub_ItemType where ItemType=6"),
              QStringList{q("湘菜|2|010102")});
    // Type 3 is gone and type 5 is kept, so exactly one of the two remains.
    EXPECT_EQ(count("select count(*) from Pub_ItemType where ItemType in (3, 5)"), 1);
}

TEST_F(ItemsTest, TheFirstTypeOfAnEmptyTableTakesKeyOne)
{
    // With no type left, the first key and the default code are both 1.
    exec("delete from Pub_ItemType");
    TItemTypeFrm window(ui);
    run<TItemTypeFrm>(window, [&](TItemTypeFrm &w) {
        w.aAdd()->trigger();
        EXPECT_EQ(w.DataSet()->value(q("ItemType")).toInt(), 1);
        EXPECT_EQ(w.codeBox()->text(), q("1"));
        replaceText(w.nameBox(), q("菜品"));
        EXPECT_TRUE(w.aSaveExecute());
        w.aBack()->trigger();
    });
    EXPECT_EQ(rows("select ItemType, TypeName, TypeCode, ParentCode from Pub_ItemType"),
              QStringList{q("1|菜品|1|NULL")});
}

TEST_F(ItemsTest, AttributesShowWhenTheSettingsNameThem)
{
    {
        TfrmHp list(ui);
        onItemForm("基础资料增加", [&](TfrmItemEdit &form) {
            EXPECT_FALSE(form.pageControl()->isTabVisible(form.pageControl()->indexOf(form.attributesPage())));
            EXPECT_TRUE(form.attributeBoxes().isEmpty());
            form.cancelButton()->click();
        });
        run<TfrmHp>(list, [&](TfrmHp &w) {
            // 13 columns without attributes. The later 16 adds one column for each named
            // attribute.
            EXPECT_EQ(w.grid()->columnCount(), 13);
            w.aNew()->trigger();
        });
    }
    // Only SX1, SX3 and SX5 have names. An empty string and NULL both count as no name, which
    // gives three boxes.
    exec("update CompanyInfo set HP_SX1='产地', HP_SX2='', HP_SX3='口味', HP_SX4=Null, HP_SX5='辣度'");
    // The settings are read again, so the forms opened after this line see the attribute names.
    global.SystemFunctionRight().LoadCompanySettings(data);
    TfrmHp list(ui);
    onItemForm("基础资料增加", [&](TfrmItemEdit &form) {
        EXPECT_TRUE(form.pageControl()->isTabVisible(form.pageControl()->indexOf(form.attributesPage())));
        ASSERT_EQ(form.attributeBoxes().size(), 3);
        // Only the named attributes get boxes, in order, so index 1 is 口味 (SX3).
        EXPECT_EQ(form.attributeBoxes().at(1)->accessibleName(), q("口味"));
        EXPECT_EQ(form.attributeBoxes().at(1)->geometry(), QRect(223, 92, 200, 20));
        fillRequired(form, "水煮鱼");
        // Box 1 writes SX3 and box 2 writes SX5, as the final query shows.
        replaceText(form.attributeBoxes().at(1), q("麻辣"));
        replaceText(form.attributeBoxes().at(2), q("3"));
        form.okButton()->click();
    });
    run<TfrmHp>(list, [&](TfrmHp &w) {
        EXPECT_EQ(w.grid()->columnCount(), 16);
        // Columns 13 to 15 are the attributes, so 14 is 口味 and 15 is 辣度.
        EXPECT_EQ(w.grid()->column(14).title, q("口味"));
        EXPECT_EQ(w.grid()->column(15).width, 40);
        w.aNew()->trigger();
    });
    EXPECT_EQ(rows("select SX3, SX5 from HP"), QStringList{q("麻辣|3")});
}

TEST_F(ItemsTest, APictureIsStoredShownAgainAndReplacedOnlyWhenTheNewOneIsStored)
{
    addItem(1, "0001", "水煮鱼", nullptr, 4);
    const QString red = writeImage("red.jpeg", "JPEG", Qt::red);
    const QString blue = writeImage("blue.bmp", "BMP", Qt::blue);
    // A text file with a .jpg name: the suffix alone does not make it a picture.
    const QString text = pictures.filePath(q("menu.jpg"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    TfrmHp list(ui);
    onItemForm("基础资料修改", [&](TfrmItemEdit &form) {
        EXPECT_TRUE(form.pictureBox()->pixmap().isNull());
        form.loadPicture(text);
        EXPECT_EQ(messages.last().text, q("不支持图片格式！"));
        // Item 1 is already stored, so the picture is written at once, and Cancel does not undo
        // it.
        form.loadPicture(red);  // an item already saved: stored at once
        EXPECT_FALSE(form.pictureBox()->pixmap().isNull());
        form.cancelButton()->click();
    });
    onItemForm("基础资料修改", [&](TfrmItemEdit &form) {
        // Shown again when the item is opened again.
        ASSERT_FALSE(form.pictureBox()->pixmap().isNull());
        EXPECT_TRUE(isRed(form.pictureBox()->pixmap()));
        form.cancelButton()->click();
    });
    run<TfrmHp>(list, [&](TfrmHp &w) {
        w.aModify()->trigger();
        // Each trigger opens one of the two forms scheduled above, in order.
        w.aModify()->trigger();
    });
    // YGID is the item's key, and Ext is the loaded file's suffix with its dot.
    EXPECT_EQ(rows("select YGID, Ext from hp_pict"), QStringList{q("1|.jpeg")});

    // A picture the server will not store leaves the old one in place: a trigger refusing bitmaps
    // stands for the server failing.
    {
        QString error;
        // The trigger goes straight into the account database behind the server, outside the
        // client.
        auto db = zq::db::Connection::open(fx.accountDatabasePath(), {}, &error);
        ASSERT_TRUE(db) << error.toStdString();
        ASSERT_TRUE(db->execScript(q("CREATE TRIGGER refuse_bitmaps BEFORE INSERT ON hp_pict WHEN NEW.Ext = '.bmp' "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
                                   &error))
            << error.toStdString();
    }
    messages.clear();
    TfrmHp again(ui);
    onItemForm("基础资料修改", [&](TfrmItemEdit &form) {
        form.loadPicture(blue);
        // The failed store is reported, and the box does not switch to the unsaved picture.
        EXPECT_TRUE(messages.last().text.startsWith(q("保存图片失败！"))) << shown();
        // The box shows the picture the item still has.
        ASSERT_FALSE(form.pictureBox()->pixmap().isNull());
        EXPECT_TRUE(isRed(form.pictureBox()->pixmap()));
        form.cancelButton()->click();
    });
    run<TfrmHp>(again, [&](TfrmHp &w) { w.aModify()->trigger(); });
    // The stored row still holds the JPEG.
    EXPECT_EQ(rows("select YGID, Ext from hp_pict"), QStringList{q("1|.jpeg")});
}

TEST_F(ItemsTest, ClearingAPictureAsksFirst)
{
    addItem(1, "0001", "水煮鱼", nullptr, 4);
    const QString red = writeImage("red.jpg", "JPEG", Qt::red);
    TfrmHp list(ui);
    onItemForm("基础资料修改", [&](TfrmItemEdit &form) {
        form.loadPicture(red);
        // No keeps the picture; the Yes below removes it.
        messages.script(MessageButton::No);
        form.clearPictureButton()->click();
        EXPECT_EQ(messages.last().text, q("确实要删除图片吗？"));
        EXPECT_EQ(messages.last().caption, q("询问"));
        EXPECT_FALSE(form.pictureBox()->pixmap().isNull());
        messages.script(MessageButton::Yes);
        form.clearPictureButton()->click();
        EXPECT_TRUE(form.pictureBox()->pixmap().isNull());
        form.cancelButton()->click();
    });
    run<TfrmHp>(list, [&](TfrmHp &w) { w.aModify()->trigger(); });
    // Cancel follows the clear, yet no row is left, so clearing is stored at once, like loading.
    EXPECT_EQ(count("select count(*) from hp_pict"), 0);
}

TEST_F(ItemsTest, ANewItemsPictureIsStoredWithItsSaveAndNewStartsWithoutOne)
{
    const QString red = writeImage("red.jpg", "JPEG", Qt::red);
    TfrmHp list(ui);
    onItemForm("基础资料增加", [&](TfrmItemEdit &form) {
        fillRequired(form, "鱼香肉丝");
        form.loadPicture(red);
        // A new item has no key yet, so the chosen picture waits for the item's save.
        EXPECT_EQ(count("select count(*) from hp_pict"), 0);  // not before the item is saved
        // Save and New stores the item with its picture, then clears the picture, the chosen file
        // and the tab for the next item.
        form.insertButton()->click();
        EXPECT_TRUE(form.pictureBox()->pixmap().isNull());
        EXPECT_TRUE(form.chosenPictureFile().isEmpty());
        EXPECT_EQ(form.pageControl()->currentIndex(), 0);
        form.cancelButton()->click();
    });
    run<TfrmHp>(list, [&](TfrmHp &w) { w.aNew()->trigger(); });
    // The item saved by Save and New got key 1, and its picture row refers to it.
    EXPECT_EQ(rows("select YGID, Ext from hp_pict"), QStringList{q("1|.jpg")});
}

TEST_F(ItemsTest, ADishEnteredInTheItemFormIsFoundAtTheFrontDeskByItsMnemonic)
{
    TfrmHp list(ui);
    onItemForm("基础资料增加", [&](TfrmItemEdit &form) {
        fillRequired(form, "宫保鸡丁");
        replaceText(form.salePriceBox(), q("28"));
        form.okButton()->click();
    });
    run<TfrmHp>(list, [&](TfrmHp &w) { w.aNew()->trigger(); });

    // Only data, messages and operator are set, which is all the search below uses.
    FrontDeskContext desk;
    desk.data = &data;
    desk.messages = &messages;
    desk.operatorName = q("系统管理员");
    ConsumptionSession session(desk, q("A01"), q("CY2024010001"));
    // The full mnemonic, a lower-case prefix and one letter all find the dish, with the sale price
    // 28 the form saved as JJJ.
    for (const char *typed : {"GBJD", "gbj", "G"}) {
        session.search(q(typed));
        ASSERT_EQ(session.items().recordCount(), 1) << typed;
        EXPECT_EQ(session.items().asString(q("PM")), q("宫保鸡丁"));
        EXPECT_DOUBLE_EQ(session.items().asFloat(q("JJJ")), 28);
    }
    // BJ occurs inside GBJD but not at its start, so nothing is found.
    session.search(q("BJ"));
    EXPECT_EQ(session.items().recordCount(), 0);
}

}  // namespace
