// The dish import: reading and checking a CSV file on its own, the one write of its accepted rows
// against the in-process server, the preview window and zqdata import-dishes as a process.
#include "client/masterdata/dish_import_frm.h"
#include "client/masterdata/frm_hp.h"
#include "client/masterdata/operations/dish_import.h"
#include "tests/masterdata/masterdata_fixture.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace zq::client;
using zq::test::q;

namespace {

// A fixed catalogue handed to parseDishList in place of the database. Types 4 and 5 share one
// name, so a row naming that type cannot be resolved. The stored item 0002 has a null QString as
// specification, so an empty specification cell must match it.
DishImportCatalogue catalogue()
{
    DishImportCatalogue c;
    c.types = {{1, q("热菜")}, {2, q("凉菜")}, {3, q("酒水")}, {4, q("套餐")}, {5, q("套餐")}};
    c.units = {q("份"), q("盘"), q("瓶")};
    c.items = {{q("0001"), q("米饭"), q("大")}, {q("0002"), q("豆浆"), QString()}};
    return c;
}

// Passes the literal's bytes on unchanged, with no conversion, so parseDishList has to recognise
// the encoding and any byte order mark by itself.
QByteArray utf8(const char *text) { return QByteArray(text); }

TEST(DishImportFile, RowsAreReadByTheirHeaderAndCheckedOneByOne)
{
    const DishImportPreview preview =
        parseDishList(utf8("货品编号,名称,规格,单位,类别,采购价,售价,零售价,助记码,备注\n"
                           "0101,宫保鸡丁,,份,热菜,12.5,,,,招牌\n"
                           "0102,\"拍黄瓜, 蒜泥\",例,盘,凉菜,3,8,9,PHG,\n"
                           "0103,米饭,大,份,热菜,,,,,\n"       // name and specification taken
                           "0002,烤鸭,,份,热菜,,,,,\n"         // number taken
                           "0104,可乐,罐,听,酒水,,,,,\n"       // unit not a code-list value
                           "0105,水饺,,份,面食,,,,,\n"         // no such type
                           "0106,宴席,,份,套餐,,,,,\n"         // two types of that name
                           "0107,啤酒,,瓶,酒水,abc,,,,\n"      // a price that is no number
                           "0101,回锅肉,,份,热菜,,,,,\n"       // the number of an earlier row
                           ",,,,,,,,,\n"                       // blank cells only: a row without number and name
                           "\n"                                // a blank line: skipped
                           "0108,\"豆浆\",,份,酒水,2,,,,\n"),  // no specification, as the stored one
                      catalogue());
    // error holds only faults of the whole file; a fault of one row goes into that row's refusal
    // and leaves error empty.
    ASSERT_TRUE(preview.error.isEmpty()) << preview.error.toStdString();
    struct Expected {
        int line;
        const char *refusal;  // empty: accepted
    } const expected[] = {
        {2, ""},
        {3, ""},
        {4, "【货品名称,货品规格】“米饭 大”已经存在"},
        {5, "货品编号“0002”已经存在"},
        {6, "计量单位“听”不在基本资料的计量单位中"},
        {7, "货品类别“面食”不存在"},
        {8, "货品类别“套餐”有2个，不能确定"},
        {9, "采购价格“abc”不是数字"},
        {10, "货品编号“0101”已经存在"},
        {11, "货品编号为空"},
        {13, "【货品名称,货品规格】“豆浆 ”已经存在"},
    };
    // The rows must come back one for one with the expected lines, in file order, before they are
    // compared by index.
    ASSERT_EQ(preview.rows.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < preview.rows.size(); ++i) {
        SCOPED_TRACE(expected[i].line);
        EXPECT_EQ(preview.rows.at(i).line, expected[i].line);
        EXPECT_EQ(preview.rows.at(i).refusal, q(expected[i].refusal));
    }
    EXPECT_EQ(preview.acceptedCount(), 2);
    EXPECT_EQ(preview.refusedCount(), 9);
    // As the item form fills them: the mnemonic from the name, empty prices from the purchase price.
    const DishImportRow &first = preview.rows.at(0);
    // The mnemonic cell is empty, so the initials GBJD come from the name. The sale and retail
    // cells are empty too, so both take the purchase price 12.5.
    EXPECT_EQ(first.mnemonic, q("GBJD"));
    EXPECT_DOUBLE_EQ(first.salePrice, 12.5);
    EXPECT_DOUBLE_EQ(first.retailPrice, 12.5);
    // The type name 热菜 is resolved to its key 1 in the catalogue.
    EXPECT_EQ(first.typeKey.toInt(), 1);
    const DishImportRow &second = preview.rows.at(1);
    // The quoted cell keeps its inner comma instead of being split into two columns.
    EXPECT_EQ(second.name, q("拍黄瓜, 蒜泥"));
    EXPECT_EQ(second.mnemonic, q("PHG"));
    EXPECT_DOUBLE_EQ(second.salePrice, 8);
    EXPECT_TRUE(preview.refusalReport().startsWith(q("第4行：【货品名称,货品规格】")));
}

TEST(DishImportFile, GbkSemicolonsAndAMissingColumnAreUnderstood)
{
    // A GBK file with ";" separators, CRLF line ends, short header names and no specification or
    // purchase column.
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk.encode(q("编号;名称;单位;类别;售价\r\n0201;红烧肉;份;热菜;38\r\n"
                                          "0202;狮子头;份;热菜;28,5\r\n0203;扣肉;份;热菜;12.345\r\n"));
    const DishImportPreview preview = parseDishList(bytes, catalogue());
    ASSERT_TRUE(preview.error.isEmpty()) << preview.error.toStdString();
    ASSERT_EQ(preview.rows.size(), 3);
    EXPECT_EQ(preview.rows.first().name, q("红烧肉"));
    EXPECT_DOUBLE_EQ(preview.rows.first().salePrice, 38);
    EXPECT_TRUE(preview.rows.first().accepted());
    // A decimal comma where ";" separates; never more decimals than the till charges.
    EXPECT_DOUBLE_EQ(preview.rows.at(1).salePrice, 28.5);
    // 12.345 has three decimals, so the row is refused instead of being rounded.
    EXPECT_EQ(preview.rows.at(2).refusal, q("销售价格“12.345”最多两位小数"));
    // Where "," separates, a comma inside a quoted price groups thousands.
    EXPECT_DOUBLE_EQ(parseDishList(utf8("编号,名称,单位,类别,售价\n1,全羊,份,热菜,\"1,280.00\"\n"), catalogue())
                         .rows.first()
                         .salePrice,
                     1280);

    // A UTF-8 byte order mark before the first header name must not hide 货品编号. The long header
    // names 货品名称 and 计量单位 map to the same columns as the short ones.
    const DishImportPreview withBom =
        parseDishList(utf8("\xEF\xBB\xBF货品编号,货品名称,计量单位,货品类别\n1,汤,份,热菜\n"), catalogue());
    EXPECT_TRUE(withBom.error.isEmpty());
    EXPECT_EQ(withBom.acceptedCount(), 1);

    // Name and unit are present, so the error lists only the missing number and type columns, in
    // that order.
    EXPECT_EQ(parseDishList(utf8("名称,单位\n米粉,份\n"), catalogue()).error,
              q("文件的第一行缺少列：货品编号，货品类别"));
    // Both empty input and a header with no data row count as "no data", not as a missing-column
    // error.
    EXPECT_EQ(parseDishList(QByteArray(), catalogue()).error, q("文件中没有数据！"));
    EXPECT_EQ(parseDishList(utf8("货品编号,货品名称,计量单位,货品类别\n"), catalogue()).error, q("文件中没有数据！"));
}

// The fixture stores two types and one item 米饭 with number 0007, so kMenu's third row collides
// with a stored number.
class DishImportTest : public zq::test::MasterDataTest {
protected:
    void SetUp() override
    {
        MasterDataTest::SetUp();
        // If the base fixture failed, the server and data are not there, so the inserts below are
        // skipped.
        if (HasFatalFailure())
            return;
        // writeFile places its files here, so the temporary folder must exist before any test
        // writes to it.
        ASSERT_TRUE(folder.isValid());
        exec("insert into Pub_ItemType (ItemType, TypeName) values (1, '热菜')");
        exec("insert into Pub_ItemType (ItemType, TypeName) values (2, '酒水')");
        exec("insert into HP (ID, BH, PM, GG, DW, HPLBID) values (7, '0007', '米饭', '大', '份', 1)");
    }

    // Writes the bytes into the temporary folder and returns the full path. A failed open is
    // recorded, but the path is still returned.
    QString writeFile(const char *name, const QByteArray &content)
    {
        const QString path = folder.filePath(q(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QTemporaryDir folder;
};

// Two new dishes and one row reusing the stored 0007, so a preview always shows 2 accepted and 1
// refused.
const char kMenu[] = "货品编号,货品名称,货品规格,计量单位,货品类别,采购价格,销售价格\n"
                     "0101,宫保鸡丁,,份,热菜,12,28\n"
                     "0102,可乐,,瓶,酒水,2,5\n"
                     "0007,啤酒,,瓶,酒水,3,8\n";  // the number of the stored 米饭

TEST_F(DishImportTest, TheAcceptedRowsAreWrittenTogetherLikeTheItemFormWouldWriteThem)
{
    DishImport import(data, messages);
    // Unlike parseDishList, preview takes its catalogue from the server's data.
    const DishImportPreview preview = import.preview(utf8(kMenu));
    ASSERT_TRUE(preview.error.isEmpty());
    EXPECT_EQ(preview.acceptedCount(), 2);
    EXPECT_EQ(preview.refusalReport(), q("第4行：货品编号“0007”已经存在"));
    EXPECT_EQ(import.write(preview), WriteResult::Done);
    EXPECT_EQ(import.written(), 2);
    // The new keys continue after the stored 7. BARCODE copies the number, an empty specification
    // is stored as NULL and ZJM comes from the name. JJ is the purchase price and JJJ the sale
    // price; JQJ, the retail price, has no column in kMenu, so it takes the purchase price. The
    // remaining flags and keys are 1, as the item form sets them.
    EXPECT_EQ(rows("select ID, BH, BARCODE, PM, GG, DW, HPLBID, ZJM, JJ, JJJ, JQJ, ZT, IsMaterial, IsProduct, "
                   "HPHSFFID, HPSXID, HPHSFSID from HP where ID > 7 order by ID"),
              (QStringList{q("8|0101|0101|宫保鸡丁|NULL|份|1|GBJD|12|28|12|1|1|1|1|1|1"),
                           q("9|0102|0102|可乐|NULL|瓶|2|KL|2|5|2|1|1|1|1|1|1")}));
}

TEST_F(DishImportTest, WhatChangedSinceThePreviewStopsTheWholeImport)
{
    DishImport import(data, messages);
    const DishImportPreview preview = import.preview(utf8(kMenu));
    ASSERT_EQ(preview.acceptedCount(), 2);
    // Another workstation enters a dish with the second row's number meanwhile.
    exec("insert into HP (ID, BH, PM, DW, HPLBID) values (20, '0102', '雪碧', '瓶', 2)");
    EXPECT_EQ(import.write(preview), WriteResult::Refused);
    EXPECT_EQ(messages.last().text, q("第3行：货品编号已经存在。没有导入任何货品，请重新预览。"));
    EXPECT_EQ(count("select count(*) from HP where BH='0101'"), 0);  // nothing half-imported
    EXPECT_EQ(count("select count(*) from HP"), 2);
}

TEST_F(DishImportTest, TheListImportsThroughThePreview)
{
    const QString path = writeFile("menu.csv", utf8(kMenu));
    // The scripted file dialog hands this path to the list's import action.
    files.answer({path, QString()});
    TfrmHp list(ui);
    // Runs when the dialog with this caption opens. The table has all three rows, and column 10 of
    // row 2 holds the refusal of kMenu's third row.
    later<TfrmDishImport>(q("导入菜品"), [&](TfrmDishImport &dialog) {
        EXPECT_EQ(dialog.rowsTable()->rowCount(), 3);
        EXPECT_EQ(dialog.rowsTable()->item(2, 10)->text(), q("货品编号“0007”已经存在"));
        EXPECT_EQ(dialog.summaryLabel()->text(), q("共3行：可导入2行，不能导入1行。"));
        dialog.importButton()->click();
    });
    run<TfrmHp>(list, [&](TfrmHp &w) {
        w.aImport()->trigger();
        // After the import the list reloads and shows the stored item plus the two new ones.
        EXPECT_EQ(w.DataSet()->recordCount(), 3);
    });
    EXPECT_EQ(messages.last().text, q("已导入2个菜品。"));
    EXPECT_EQ(count("select count(*) from HP"), 3);
}

TEST_F(DishImportTest, ZqdataImportsOnlyWhenNoRowIsRefusedUnlessToldToSkipThem)
{
    const QString program = QStringLiteral(ZQ_ZQDATA_EXECUTABLE);
    // The executable's path is compiled in. Without the file, every run below would only fail to
    // start.
    ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();
    const QString path = writeFile("menu.csv", utf8(kMenu));
    // Starts zqdata against the fixture's server and account with the given extra flags. It
    // returns the exit code and puts stdout and stderr together in out.
    auto runZqdata = [&](QStringList extra, QString *out) {
        QProcess process;
        process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        // The certificate pinned: zqdata keeps nothing in the user's known servers.
        QStringList args{q("import-dishes"), path,     q("--host"),        q("127.0.0.1:%1").arg(fx.port()),
                         q("--account"),     q("001"), q("--fingerprint"), fx.fingerprint()};
        process.start(program, args + extra);
        // Waits up to 120 seconds for zqdata to finish.
        EXPECT_TRUE(process.waitForFinished(120000));
        *out = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        return process.exitCode();
    };
    QString out;
    // The exit code is 2 in all three runs, so only the table count shows whether anything was
    // written.
    EXPECT_EQ(runZqdata({}, &out), 2) << out.toStdString();
    EXPECT_TRUE(out.contains(q("第4行：货品编号“0007”已经存在"))) << out.toStdString();
    // Without --skip-refused, one refused row stops the whole import, and only the stored item
    // remains.
    EXPECT_EQ(count("select count(*) from HP"), 1);
    EXPECT_EQ(runZqdata({q("--dry-run"), q("--skip-refused")}, &out), 2) << out.toStdString();
    // --dry-run writes nothing even when refused rows may be skipped.
    EXPECT_EQ(count("select count(*) from HP"), 1);
    EXPECT_EQ(runZqdata({q("--skip-refused")}, &out), 2) << out.toStdString();
    EXPECT_TRUE(out.contains(q("imported 2 items"))) << out.toStdString();
    // Skipping the refused row imports the two others, which gives 1 + 2 items.
    EXPECT_EQ(count("select count(*) from HP"), 3);
}

}  // namespace
