// The settings window ("系统设置") offscreen against the in-process server: margins as numbers,
// the audit levels saved with the row or refused with it, the captions read at the next login,
// the workstation's date-range preference.
#include "client/data/client_dataset.h"
#include "client/session/client_folder.h"
#include "client/session/core/system_function_right.h"
#include "client/session/frm_system_set.h"
#include "client/session/ini_file.h"
#include "tests/session/admin_test_support.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace zq::client;

namespace zq::test {
namespace {

// Caption the form must carry once it is shown; the test compares it exactly.
const QString kCaption = q("系统设置基础资料修改");
// An accepted save produces only this message. The tests compare the whole recorded list with this
// one text, so any extra message box fails them.
const QString kRelogin = q("修改系统设置后，请关闭软件重新登录！");

class SettingsWindowTest : public AdminWindowTest {
protected:
    QTemporaryDir home;
    // Built from home's path, so home must stay declared first because members are initialised in
    // declaration order. Each test gets its own folder for the workstation preference file.
    ClientFolder folder{home.path()};

    // Types as a user would. selectAll makes the keystrokes replace the shown value, and the keys
    // pass through the spin box's validator, unlike setValue. interpretText moves the text into
    // value() without waiting for the box to lose focus.
    static void typeMargin(QDoubleSpinBox *box, const QString &text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        box->interpretText();
    }

    // Reads one column of CompanyInfo's first row. With no row, value(0) yields an empty QVariant
    // and so an empty string.
    QString stored(const char *column) const
    {
        return rows((QStringLiteral("select %1 from CompanyInfo").arg(QLatin1String(column))).toUtf8().constData())
            .value(0)
            .value(0)
            .toString();
    }

    // The function items filed under index prefix 04, in index order. Saving four audit levels
    // gives three rows, Auditing2 to Auditing4, so level one has no row.
    QVector<QVariantList> generated() const
    {
        return rows("select FuncItemNo, FuncItemName from Sys_FuncItem where IndexNo like '04%' order by IndexNo");
    }
};

TEST_F(SettingsWindowTest, SavedSettingsAreWhatTheNextLoginReads)
{
    TSystemSetFrm form(station.context, folder);
    form.show();
    EXPECT_EQ(form.windowTitle(), kCaption);
    // The settings form edits one row, so its navigation and insert buttons stay hidden.
    EXPECT_FALSE(form.priorButton()->isVisible());
    EXPECT_FALSE(form.insertButton()->isVisible());
    const QStringList pages = {q("基本信息"), q("单据"), q("打印设置"), q("货品属性")};
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(form.pageControl()->tabText(i), pages.at(i));

    typeInto(form.keyBox(), q("老王饭庄"));
    const QStringList margins = {QStringLiteral("2"), QStringLiteral("2"),   QStringLiteral("1"),
                                 QStringLiteral("1"), QStringLiteral("0.5"), QStringLiteral("0.5")};
    // Six margins in box order. They are stored joined by commas in that same order, and the next
    // login reads the first two as Top and Bottom.
    for (int i = 0; i < 6; ++i)
        typeMargin(form.marginBoxes().at(i), margins.at(i));
    // Only attribute boxes 1 and 3 get names. The codes read at the next login list just those,
    // each as a comma followed by SX and the box index.
    typeInto(form.attributeBox(1), q("产地"));
    typeInto(form.attributeBox(3), q("口味"));
    // The stored count is the chosen index plus one, so index 3 saves 4.
    chooseItem(form.auditLevelBox(), 3);  // four levels
    form.okButton()->click();

    EXPECT_EQ(texts(), QStringList{kRelogin});
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(stored("fCompanyName"), q("老王饭庄"));
    EXPECT_EQ(stored("fExcelPageSetup"), QStringLiteral("2,2,1,1,0.5,0.5"));
    EXPECT_EQ(stored("fAuditNum"), QStringLiteral("4"));
    EXPECT_EQ(generated(),
              (QVector<QVariantList>{{QStringLiteral("Auditing2"), q("二审")},
                                     {QStringLiteral("Auditing3"), q("三审")},
                                     {QStringLiteral("Auditing4"), q("四审")}}));

    // A second workstation logs in to the same server, so these values can only come from what the
    // save wrote to the database.
    Workstation next;
    ASSERT_NO_THROW(next.logIn(fx.port()));
    const TSystemFunctionRight &rights = next.global.SystemFunctionRight();
    EXPECT_EQ(rights.PageSetup().Top, 2);
    EXPECT_EQ(rights.PageSetup().Bottom, 2);
    EXPECT_EQ(rights.ItemAttributeCodes(), QStringLiteral(",SX1,SX3"));
    EXPECT_EQ(rights.AuditLevelCount(), 4);
    EXPECT_EQ(rights.CompanyName(), q("老王饭庄"));
}

TEST_F(SettingsWindowTest, ACommaTypedInAMarginCannotShiftTheOthers)
{
    TSystemSetFrm form(station.context, folder);
    form.show();
    // The text "2,5" goes through the box's validator. Whatever number it becomes, the stored list
    // must keep six numeric parts, and the five untouched boxes keep their defaults.
    typeMargin(form.marginBoxes().at(0), QStringLiteral("2,5"));
    form.okButton()->click();
    const QStringList parts = stored("fExcelPageSetup").split(QLatin1Char(','));
    ASSERT_EQ(parts.size(), 6) << stored("fExcelPageSetup");
    for (const QString &part : parts) {
        bool number = false;
        part.toDouble(&number);
        EXPECT_TRUE(number) << part;
    }
    EXPECT_EQ(parts.mid(1),
              (QStringList{QStringLiteral("1.5"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0.5"),
                           QStringLiteral("0.5")}));
}

TEST_F(SettingsWindowTest, AStoredListOfFivePartsShowsTheDefaultMargins)
{
    // Five parts instead of six: the form does not use a partial list and shows every default
    // instead.
    run("update CompanyInfo set fExcelPageSetup = '3,3,3,3,3'");
    TSystemSetFrm form(station.context, folder);
    form.show();
    const double defaults[] = {1.5, 1.5, 1, 1, 0.5, 0.5};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(form.marginBoxes().at(i)->value(), defaults[i]) << i;
}

TEST_F(SettingsWindowTest, ANewLevelCountIsRefusedWithTheWholeRowWhileTheLedgerHasRows)
{
    // One ledger row is enough to block a change of the audit-level count.
    run("insert into Inv_ItemList (RQ, BillType, Flag, DJBH, HPID, HH, SL, DJ, JE, CKID) "
        "values ('2026-12-01', 'CS', 1, 'CS2026120001', 1, 1, 1, 1, 1, 1)");
    TSystemSetFrm form(station.context, folder);
    form.show();
    typeInto(form.keyBox(), q("新名字"));
    // Index 2 asks for three levels against the one stored, so the save is refused. The message
    // shows and the window stays open. Neither the changed name nor any level rows reach the
    // database.
    chooseItem(form.auditLevelBox(), 2);
    form.okButton()->click();
    EXPECT_EQ(texts(), QStringList{q("重新设置多层审核时，不能有已经审核的单据。请把已经审核的单据全部消审！")});
    EXPECT_TRUE(form.isVisible()) << "the window stays";
    EXPECT_EQ(stored("fAuditNum"), QStringLiteral("1"));
    EXPECT_EQ(stored("fCompanyName"), QString());
    EXPECT_TRUE(generated().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(TSystemSetFrm::preferencePath(folder))) << "nothing stored on the workstation";

    // The same count again: saved, ledger or not.
    station.messages.clear();
    // Index 0 is one level, the count already stored. No level change is asked, so the ledger row
    // no longer matters.
    chooseItem(form.auditLevelBox(), 0);
    form.okButton()->click();
    EXPECT_EQ(texts(), QStringList{kRelogin});
    EXPECT_EQ(stored("fCompanyName"), q("新名字"));
}

TEST_F(SettingsWindowTest, TheDateRangePreferenceIsKeptOnTheWorkstation)
{
    {
        // The form lives in its own scope, so it is gone before the preference file is read and
        // before a second form reads it back.
        TSystemSetFrm form(station.context, folder);
        form.show();
        // Without a preference file, option 0 is chosen and the day box shows 1, disabled. Option
        // 3 enables only the two date boxes.
        EXPECT_TRUE(form.dateRangeChoice()->button(0)->isChecked()) << "当日 without a file";
        EXPECT_EQ(form.dayBox()->value(), 1);
        EXPECT_FALSE(form.dayBox()->isEnabled());
        EXPECT_FALSE(form.firstDateBox()->isEnabled());
        form.dateRangeChoice()->button(3)->click();
        EXPECT_TRUE(form.firstDateBox()->isEnabled());
        EXPECT_TRUE(form.secondDateBox()->isEnabled());
        EXPECT_FALSE(form.dayBox()->isEnabled());
        form.firstDateBox()->setDate(QDate(2026, 12, 1));
        form.secondDateBox()->setDate(QDate(2026, 12, 15));
        form.okButton()->click();
        ASSERT_EQ(form.result(), QDialog::Accepted);
    }
    // The chosen option is stored as its button index. The first date box is written under DateB
    // and the second under DateA.
    const IniFile ini(TSystemSetFrm::preferencePath(folder));
    EXPECT_EQ(ini.readString(QStringLiteral("CurrentWork"), QStringLiteral("ItemIndex")), QStringLiteral("3"));
    EXPECT_EQ(ini.readString(QStringLiteral("CurrentWork"), QStringLiteral("DateB")), QStringLiteral("2026-12-01"));
    EXPECT_EQ(ini.readString(QStringLiteral("CurrentWork"), QStringLiteral("DateA")), QStringLiteral("2026-12-15"));

    TSystemSetFrm again(station.context, folder);
    again.show();
    EXPECT_TRUE(again.dateRangeChoice()->button(3)->isChecked());
    EXPECT_EQ(again.firstDateBox()->date(), QDate(2026, 12, 1));
    EXPECT_EQ(again.secondDateBox()->date(), QDate(2026, 12, 15));
    // Rejected so this second form saves nothing.
    again.reject();
}

TEST_F(SettingsWindowTest, ThePrintTemplatesOpenInTheirList)
{
    TSystemSetFrm form(station.context, folder);
    form.show();
    // The template list opens as a dialog through station.windows. The script rejects it at once
    // so the click returns, and a mismatched() of 0 means the opened window had the scripted
    // caption.
    station.windows.script(q("打印模板设置"), [](QDialog &dialog) { dialog.reject(); });
    form.printTemplatesButton()->click();
    EXPECT_EQ(station.windows.openedCaptions(), QStringList{q("打印模板设置")});
    EXPECT_EQ(station.windows.mismatched(), 0);
    form.reject();
}

}  // namespace
}  // namespace zq::test
