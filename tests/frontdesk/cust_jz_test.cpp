/*
 * Drives the front-desk checkout dialog through scripted windows against an in-process server with
 * demo data, then reads back what the checkout stored: the bill header, the table status and the
 * member's points. Each test opens a bill through the workstation helpers and scripts a step for
 * the dialog's caption. It then runs the checkout as the table board does, through
 * runCheckoutForTile, or through runCheckoutDialog with a request built by hand. The step clicks
 * and types while the dialog is modal, and checks after the run read the stored rows. The print
 * tests write a settings file that names a pseudo-terminal as the receipt port and compare the GBK
 * bytes it receives.
 */
#include "client/frontdesk/frm_cust_jz.h"
#include "tests/support/pty_printer.h"

#include "client/data/client_dataset.h"
#include "client/framework/data_grid.h"
#include "client/frontdesk/operations/receipt_printer.h"
#include "client/masterdata/frm_vip.h"
#include "client/session/core/global.h"
#include "client/session/core/session_records.h"
#include "tests/frontdesk_ops/workstation_support.h"
#include "tests/support/workstation.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cerrno>
#include <initializer_list>
#include <pty.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zq::client;
using zq::test::DataStation;
using zq::test::Workstation;

namespace {

// Literals in the tests are UTF-8, so captions and texts are compared as decoded QStrings.
QString q(const char *text) { return QString::fromUtf8(text); }

const QString kCaption = QStringLiteral("收银结账");

using Line = zq::test::BillLine;
using Header = zq::test::StoredHeader;

// A member as the member list would hand it over, so the dialog can be driven without it.
MemberPicker picks(const MemberChoice &member)
{
    // The picker ignores the parent widget and returns the same member on every call, so the
    // member button takes that member without opening the member list.
    return [member](QWidget *) { return std::optional<MemberChoice>(member); };
}

// The dialog's labels, so a test can look for a caption.
QStringList labelTexts(const QWidget &window)
{
    QStringList texts;
    // findChildren searches all descendants, so captions inside group boxes are collected too.
    for (const QLabel *label : window.findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

// Receipt bytes as readable lines, so that a failure names the line that differs.
std::vector<std::string> readableLines(const QByteArray &gbkBytes)
{
    // Both sides are decoded the same way, so a trailing newline gives each vector an empty last
    // element and the two stay aligned.
    QStringDecoder decoder("GBK");
    const QString text = decoder.decode(gbkBytes);
    std::vector<std::string> lines;
    for (const QString &line : text.split(u'\n'))
        lines.push_back(line.toStdString());
    return lines;
}

using zq::test::PtyPrinter;

// Members are built in declaration order, so the server fixture is running before the workstation
// connects to its port.
class CustJzTest : public ::testing::Test {
protected:
    // If the server did not start, the fatal assertion skips the test body.
    void SetUp() override { ASSERT_TRUE(fx.ok()) << fx.error().toStdString(); }

    void openBill(const char *bill, std::initializer_list<const char *> tables, std::initializer_list<Line> lines)
    {
        zq::test::openBill(ws.data, bill, tables, lines);
    }

    void addMember(int id, const char *card, const char *name, double discount, double points = 0)
    {
        zq::test::addMember(ws.data, id, card, name, discount, points);
    }

    MemberChoice member(const char *card)
    {
        // Looks the member up by card the way the checkout does. A missing card fails the test but
        // still yields an empty choice, so the caller can go on.
        const auto found = CheckoutOperation::findMemberByCard(ws.data, q(card));
        EXPECT_TRUE(found.has_value()) << card;
        return found.value_or(MemberChoice{});
    }

    Header header(const char *bill) { return zq::test::storedHeader(ws.data, bill); }

    QString tableStatus(const char *bh)
    {
        const auto rows =
            zq::test::select(ws.data, q("select Status from CY_HouseTable where BH = :bh"), {{q("bh"), q(bh)}});
        // QList::value gives a default for a missing row or column, so an unknown table reads as
        // an empty status instead of failing.
        return rows.value(0).value(0).toString();
    }

    double points(const char *card)
    {
        const auto rows =
            zq::test::select(ws.data, q("select iBPile from VIP where VIPCardID = :card"), {{q("card"), q(card)}});
        return rows.value(0).value(0).toDouble();
    }

    // Opens the checkout of the tile as the board does and hands the dialog to `step`.
    bool checkOutTile(const char *bh, std::function<void(TFrmCustJZ &)> step, MemberPicker picker = {},
                      QStringList *freed = nullptr)
    {
        // The script runs when a window with the checkout caption opens. If the window is not a
        // TFrmCustJZ, ASSERT_NE leaves only the lambda, and the step is skipped.
        windows.script(kCaption, [step](QDialog &dialog) {
            auto *checkout = qobject_cast<TFrmCustJZ *>(&dialog);
            ASSERT_NE(checkout, nullptr);
            step(*checkout);
        });
        // With no picker given, the member button picks nobody, so the member fields keep their
        // first values.
        if (!picker)
            picker = [](QWidget *) { return std::optional<MemberChoice>(); };
        // The result is true only when the bill was checked out. When freed is given, it receives
        // the tables that were set free.
        return runCheckoutForTile(ui, ws.desk, tableOf(ws, q(bh)), freed, nullptr, std::move(picker));
    }

    zq::test::ServerFixture fx{{.demoData = true}};
    Workstation ws{fx.port(), q("WS1")};
    // The workstation's windows under the names the tests use.
    ScriptedWindowRunner &windows = ws.windows;
    UiContext &ui = ws.context;
};

TEST_F(CustJzTest, LayoutCaptionsAndFirstValues)
{
    // Lines of 88.5 and 11.5 make a receivable of 100, the value the first-value checks below
    // expect.
    openBill("CY2026120001", {"A01"}, {{"A01", 88.5, 1}, {"A01", 11.5, 1}});
    ASSERT_FALSE(checkOutTile("A01", [](TFrmCustJZ &d) {
        // The dialog has a fixed size and no minimize or maximize buttons.
        EXPECT_EQ(d.size(), QSize(764, 519));
        EXPECT_FALSE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
        const QStringList labels = labelTexts(d);
        for (const char *caption : {"会员姓名：", "当前积分：", "打折比率：", "单    号：", "餐桌编号：", "应收金额：",
                                    "优惠金额：", "实收金额：", "宾客支付：", "找零：", "结账备注："})
            EXPECT_TRUE(labels.contains(q(caption))) << caption;
        EXPECT_EQ(d.memberBox()->text(), q("普通宾客"));
        EXPECT_EQ(d.pointsLabel()->text(), q("无"));
        EXPECT_EQ(d.ratioLabel()->text(), q("无"));
        EXPECT_EQ(d.billNumberLabel()->text(), q("CY2026120001"));
        EXPECT_EQ(d.tableNumberLabel()->text(), q("A01"));
        EXPECT_EQ(d.receivableBox()->text(), q("100"));
        EXPECT_EQ(d.discountAmountBox()->text(), q("0"));
        EXPECT_EQ(d.amountToCollectBox()->text(), q("100"));
        EXPECT_TRUE(d.amountToCollectBox()->isReadOnly());
        EXPECT_EQ(d.tenderedBox()->text(), q("100"));
        EXPECT_FALSE(d.tenderedBox()->isReadOnly());
        EXPECT_EQ(d.changeBox()->text(), q("0"));  // one form for every amount of the dialog
        // Focus starts in the tendered box, so the cashier can type the amount at once.
        EXPECT_EQ(d.focusWidget(), d.tenderedBox());
        EXPECT_EQ(d.creditBox()->text(), q("挂账"));
        EXPECT_EQ(d.freeBox()->text(), q("免费"));
        EXPECT_FALSE(d.creditBox()->isChecked());
        EXPECT_FALSE(d.freeBox()->isChecked());
        EXPECT_EQ(d.checkOutButton()->text(), q("结账"));
        EXPECT_EQ(d.cancelButton()->text(), q("取消"));
        EXPECT_EQ(d.printButton()->text(), q("打印"));

        QStringList groups;
        for (const QGroupBox *group : d.findChildren<QGroupBox *>())
            groups.append(group->title());
        EXPECT_TRUE(groups.contains(q("结账餐台")));
        EXPECT_TRUE(groups.contains(q("消费明细")));
        ASSERT_EQ(d.tableList()->count(), 1);
        EXPECT_EQ(d.tableList()->item(0)->text(), q("A01"));

        const QStringList titles = {q("餐台号"), q("商品名称"), q("单价"),     q("折扣"),
                                    q("数量"),   q("金额"),     q("消费时间"), q("备注")};
        // Titles and field names pair by index. The column count is checked first, so at() stays
        // in range.
        const QStringList fields = {q("CTBH"), q("aPM"), q("DJ"), q("NSL"), q("SL"), q("cJE"), q("RQ"), q("S1")};
        ASSERT_EQ(d.detailGrid()->columnCount(), titles.size());
        for (int i = 0; i < titles.size(); ++i) {
            EXPECT_EQ(d.detailGrid()->column(i).title, titles.at(i));
            EXPECT_EQ(d.detailGrid()->column(i).fieldName, fields.at(i));
        }
        EXPECT_EQ(d.detailGrid()->rowCount(), 2);

        // Every line edit, the member button, the table list and the grid must have an accessible
        // name.
        for (const QLineEdit *input : d.findChildren<QLineEdit *>())
            EXPECT_FALSE(input->accessibleName().isEmpty()) << input->objectName().toStdString();
        EXPECT_FALSE(d.memberButton()->accessibleName().isEmpty());
        EXPECT_FALSE(d.tableList()->accessibleName().isEmpty());
        EXPECT_FALSE(d.detailGrid()->accessibleName().isEmpty());
        // Cancelling makes the run return false, hence ASSERT_FALSE. The bill then keeps an empty
        // status and the table stays occupied.
        d.cancelButton()->click();
    }));
    EXPECT_EQ(windows.openedCaptions(), QStringList{kCaption});
    EXPECT_EQ(windows.mismatched(), 0);
    EXPECT_TRUE(header("CY2026120001").status.isEmpty());
    EXPECT_EQ(tableStatus("A01"), q("占用"));
}

TEST_F(CustJzTest, MemberRatioOnAHundredThenTenderedHundred)
{
    openBill("CY2026120002", {"A01"}, {{"A01", 88.5, 1}, {"A01", 11.5, 1}});
    // The member has ratio 0.85 and 20 points.
    addMember(10, "90000010", "赵六", 0.85, 20);
    QStringList freed;
    const bool done = checkOutTile(
        "A01",
        [](TFrmCustJZ &d) {
            // The click goes to the picker. A ratio of 0.85 on 100 gives 85 to collect and 15 of
            // discount, and the tendered box is reset to the new 85.
            d.memberButton()->click();
            EXPECT_EQ(d.memberBox()->text(), q("赵六"));
            EXPECT_EQ(d.ratioLabel()->text(), q("0.85"));
            EXPECT_EQ(d.pointsLabel()->text(), q("20"));
            EXPECT_EQ(d.receivableBox()->text(), q("100"));
            EXPECT_EQ(d.amountToCollectBox()->text(), q("85"));
            EXPECT_EQ(d.discountAmountBox()->text(), q("15"));
            EXPECT_EQ(d.tenderedBox()->text(), q("85"));

            d.tenderedBox()->clear();
            // Tendering 100 against 85 to collect leaves 15 of change.
            QTest::keyClicks(d.tenderedBox(), QStringLiteral("100"));
            EXPECT_EQ(d.tenderedBox()->text(), q("100"));
            EXPECT_EQ(d.changeBox()->text(), q("15"));
            QTest::keyClicks(d.noteBox(), QStringLiteral("VIP"));
            d.checkOutButton()->click();
        },
        picks(member("90000010")), &freed);
    ASSERT_TRUE(done);
    EXPECT_EQ(freed, QStringList{q("A01")});
    const Header h = header("CY2026120002");
    // From these checks: je holds the receivable before discount, ysje the collected amount and zk
    // the ratio.
    EXPECT_DOUBLE_EQ(h.je, 100);
    EXPECT_DOUBLE_EQ(h.ysje, 85);
    EXPECT_DOUBLE_EQ(h.zk, 0.85);
    EXPECT_EQ(h.status, q("已结账单"));
    EXPECT_EQ(h.note, q("VIP"));
    EXPECT_EQ(h.member, q("赵六"));
    // The checkout frees the table. The member's points go from 20 to 120, that is 20 plus the 100
    // tendered, not the 85 collected.
    EXPECT_EQ(tableStatus("A01"), q("空闲"));
    // Points follow the tendered amount, change or not.
    EXPECT_DOUBLE_EQ(points("90000010"), 120);
    EXPECT_TRUE(ws.messages.texts().isEmpty()) << ws.messages.texts().join(u'|').toStdString();
}

TEST_F(CustJzTest, WhatTheCashierTypesFirstReplacesTheOfferedAmount)
{
    openBill("CY2026120017", {"A01"}, {{"A01", 88.5, 1}, {"A01", 11.5, 1}});
    ASSERT_TRUE(checkOutTile("A01", [](TFrmCustJZ &d) {
        EXPECT_EQ(d.focusWidget(), d.tenderedBox());
        // The offered amount is selected on open, so typing 120 replaces it instead of appending,
        // and the change becomes 20.
        EXPECT_EQ(d.tenderedBox()->selectedText(), q("100"));
        QTest::keyClicks(d.tenderedBox(), QStringLiteral("120"));
        EXPECT_EQ(d.tenderedBox()->text(), q("120"));
        EXPECT_EQ(d.changeBox()->text(), q("20"));
        d.checkOutButton()->click();
    }));
    // The stored collected amount stays the receivable of 100, whatever was tendered.
    EXPECT_DOUBLE_EQ(header("CY2026120017").ysje, 100);
}

TEST_F(CustJzTest, MemberPickedFromTheMemberListInSelectMode)
{
    openBill("CY2026120012", {"A01"}, {{"A01", 88.5, 1}, {"A01", 11.5, 1}});
    // A ratio of 0.855 tests rounding; the second member must come out unchanged.
    addMember(12, "90000012", "周九", 0.855, 7);
    addMember(13, "90000013", "吴十", 0.5, 0);
    ws.app.MainClientHeight = 900;
    ws.app.MainClientWidth = 1200;

    // No picker is passed at the run below, so each click of the member button opens the member
    // list. That list is scripted twice, one script for each click, in order.
    windows.script(kCaption, [](QDialog &dialog) {
        auto &d = static_cast<TFrmCustJZ &>(dialog);
        d.memberButton()->click();
        EXPECT_EQ(d.memberBox()->text(), q("周九"));
        // 0.855 is shown as 0.86, and 100 × 0.86 gives 86 to collect and 14 of discount. The
        // stored ratio is also 0.86.
        EXPECT_EQ(d.ratioLabel()->text(), q("0.86"));
        EXPECT_EQ(d.pointsLabel()->text(), q("7"));
        EXPECT_EQ(d.amountToCollectBox()->text(), q("86"));
        EXPECT_EQ(d.discountAmountBox()->text(), q("14"));
        // Leaving the list without a pick keeps the member.
        d.memberButton()->click();
        EXPECT_EQ(d.memberBox()->text(), q("周九"));
        EXPECT_EQ(d.amountToCollectBox()->text(), q("86"));
        d.checkOutButton()->click();
    });
    const QString memberList = q("会员管理(VIP)");
    windows.script(memberList, [](QDialog &dialog) {
        auto *members = qobject_cast<TfrmVip *>(&dialog);
        ASSERT_NE(members, nullptr);
        // locate makes the member's row current, and the select action hands that row back to the
        // checkout.
        ASSERT_TRUE(members->DataSet()->locate(q("VIPCardID"), q("90000012")));
        members->toolButton(members->aSelect())->click();
    });
    // The second opening is rejected without a pick, so the first member stays.
    windows.script(memberList, [](QDialog &dialog) { dialog.reject(); });

    ASSERT_TRUE(runCheckoutForTile(ui, ws.desk, tableOf(ws, q("A01"))));
    EXPECT_EQ(windows.openedCaptions(), (QStringList{kCaption, memberList, memberList}));
    EXPECT_EQ(windows.mismatched(), 0);
    const Header h = header("CY2026120012");
    EXPECT_DOUBLE_EQ(h.ysje, 86);
    EXPECT_DOUBLE_EQ(h.zk, 0.86);
    EXPECT_EQ(h.member, q("周九"));
    // 7 points plus the 86 tendered gives 93. The member who was not picked stays at 0.
    EXPECT_DOUBLE_EQ(points("90000012"), 93);
    EXPECT_DOUBLE_EQ(points("90000013"), 0);
}

TEST_F(CustJzTest, ShortTenderIsRefusedAndTheDialogStaysOpen)
{
    openBill("CY2026120003", {"A01"}, {{"A01", 85.5, 1}});
    const bool done = checkOutTile("A01", [this](TFrmCustJZ &d) {
        EXPECT_EQ(d.amountToCollectBox()->text(), q("85.5"));
        d.tenderedBox()->clear();
        QTest::keyClicks(d.tenderedBox(), QStringLiteral("50"));
        // The change goes negative before the refusal: 50 − 85.5 = −35.5.
        EXPECT_EQ(d.changeBox()->text(), q("-35.5"));
        // The checkout is refused with a message, the dialog stays open and focus returns to the
        // tendered box.
        d.checkOutButton()->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(ws.messages.texts(), QStringList{q("付款金额不足，不能付账！")});
        EXPECT_EQ(d.focusWidget(), d.tenderedBox());
        d.cancelButton()->click();
    });
    EXPECT_FALSE(done);
    EXPECT_TRUE(header("CY2026120003").status.isEmpty());
    // je stays 0 on the stored header until a checkout writes it.
    EXPECT_DOUBLE_EQ(header("CY2026120003").je, 0);
    EXPECT_EQ(tableStatus("A01"), q("占用"));
}

TEST_F(CustJzTest, TenderedTextThatIsNoNumberIsToldAndNothingWritten)
{
    openBill("CY2026120013", {"A01"}, {{"A01", 10, 1}});
    const bool done = checkOutTile("A01", [this](TFrmCustJZ &d) {
        d.tenderedBox()->clear();
        // The key filter lets every point through, so the box can hold 1.2.3. Only the checkout
        // refuses it, with a critical box that quotes the text.
        QTest::keyClicks(d.tenderedBox(), QStringLiteral("1.2.3"));
        d.checkOutButton()->click();
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(ws.messages.requests().size(), 1);
        EXPECT_EQ(ws.messages.last().icon, MessageIcon::Critical);
        EXPECT_TRUE(ws.messages.last().text.contains(q("1.2.3")));
        d.cancelButton()->click();
    });
    EXPECT_FALSE(done);
    EXPECT_TRUE(header("CY2026120013").status.isEmpty());
    EXPECT_EQ(tableStatus("A01"), q("占用"));
}

TEST_F(CustJzTest, BillSettledElsewhereWhileOpenClosesTheDialogWithoutWriting)
{
    openBill("CY2026120014", {"A01"}, {{"A01", 10, 1}});
    // freed is pre-filled, so the test can see that a failed checkout leaves it untouched.
    QStringList freed{q("untouched")};
    const bool done = checkOutTile(
        "A01",
        [this](TFrmCustJZ &d) {
            // Another cashier settles the bill meanwhile.
            DataStation other(fx.port(), q("WS2"));
            CheckoutOperation elsewhere(other.desk);
            elsewhere.load(*CheckoutOperation::requestForTile(other.desk, tableOf(other, q("A01"))));
            ASSERT_EQ(elsewhere.checkOut(), CheckoutResult::CheckedOut);

            QTest::keyClicks(d.noteBox(), QStringLiteral("mine"));
            // The checkout finds the table changed. It closes the dialog with a message and writes
            // nothing, so the typed note is not stored.
            d.checkOutButton()->click();
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(ws.messages.texts(), QStringList{q("餐台状态已被其他工作站更改，请刷新后重试！")});
        },
        {}, &freed);
    EXPECT_FALSE(done);
    EXPECT_EQ(freed, QStringList{q("untouched")});
    EXPECT_TRUE(header("CY2026120014").note.isEmpty());
}

TEST_F(CustJzTest, TenderedBoxTakesDigitsPointAndBackspaceAndBeepsForTheRest)
{
    openBill("CY2026120004", {"A01"}, {{"A01", 10, 1}});
    checkOutTile("A01", [this](TFrmCustJZ &d) {
        struct Case {
            QString keys;
            QString text;
            int beeps;
        };
        // Each key that is no digit and no point beeps and is dropped: "1a-2," keeps 12 with three
        // beeps for a, minus and comma, and "+3e" keeps 3 with two beeps. No message box opens.
        const Case cases[] = {
            {QStringLiteral("12.5"), QStringLiteral("12.5"), 0},
            {QStringLiteral("1a-2,"), QStringLiteral("12"), 3},
            {QStringLiteral("+3e"), QStringLiteral("3"), 2},
        };
        for (const Case &c : cases) {
            d.tenderedBox()->clear();
            ws.messages.clear();
            QTest::keyClicks(d.tenderedBox(), c.keys);
            EXPECT_EQ(d.tenderedBox()->text(), c.text) << c.keys.toStdString();
            EXPECT_EQ(ws.messages.beeps(), c.beeps) << c.keys.toStdString();
            EXPECT_TRUE(ws.messages.requests().isEmpty());
        }
        // A full-width digit, as a Chinese input method types it, is no digit of the amount.
        d.tenderedBox()->clear();
        ws.messages.clear();
        // The key code is 0 and only the text carries the full-width character.
        QKeyEvent fullWidthSeven(QEvent::KeyPress, 0, Qt::NoModifier, q("７"));
        QApplication::sendEvent(d.tenderedBox(), &fullWidthSeven);
        EXPECT_TRUE(d.tenderedBox()->text().isEmpty());
        EXPECT_EQ(ws.messages.beeps(), 1);

        // setText goes around the key filter. Backspace on 125 leaves 12, against 10 to collect,
        // so the change is 2.
        d.tenderedBox()->setText(QStringLiteral("125"));
        QTest::keyClick(d.tenderedBox(), Qt::Key_Backspace);
        EXPECT_EQ(d.tenderedBox()->text(), q("12"));
        EXPECT_EQ(d.changeBox()->text(), q("2"));
        // Delete types nothing: it removes the digit after the cursor without a beep, also when
        // the window system hands it over with its control character, as X11 does.
        ws.messages.clear();
        // With the cursor at 0, Delete removes the leading 1 of 12.
        d.tenderedBox()->setCursorPosition(0);
        QKeyEvent deletePress(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7f)));
        QApplication::sendEvent(d.tenderedBox(), &deletePress);
        QKeyEvent deleteRelease(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7f)));
        QApplication::sendEvent(d.tenderedBox(), &deleteRelease);
        EXPECT_EQ(d.tenderedBox()->text(), q("2"));
        EXPECT_EQ(ws.messages.beeps(), 0);
        // The change follows the edit: 2 − 10 = −8.
        EXPECT_EQ(d.changeBox()->text(), q("-8"));
        // Enter is the dialog's: it moves on to the note.
        QTest::keyClick(d.tenderedBox(), Qt::Key_Return);
        EXPECT_EQ(d.focusWidget(), d.noteBox());
        d.cancelButton()->click();
    });
}

TEST_F(CustJzTest, FreeAndCreditBoxesExcludeEachOtherAndRestoreTheReceivable)
{
    openBill("CY2026120005", {"A01"}, {{"A01", 88.5, 1}, {"A01", 11.5, 1}});
    // A ratio of 0.9 on 100 gives 90 to collect after the click.
    addMember(11, "90000011", "钱七", 0.9);
    ASSERT_TRUE(checkOutTile(
        "A01",
        [](TFrmCustJZ &d) {
            d.memberButton()->click();
            EXPECT_EQ(d.amountToCollectBox()->text(), q("90"));

            // Free sets the amount to collect and the tendered amount to 0 and disables credit;
            // credit does the same the other way round.
            d.freeBox()->click();
            EXPECT_EQ(d.amountToCollectBox()->text(), q("0"));
            EXPECT_EQ(d.tenderedBox()->text(), q("0"));
            EXPECT_FALSE(d.creditBox()->isEnabled());
            d.freeBox()->click();
            EXPECT_TRUE(d.creditBox()->isEnabled());
            // Unticking gives back the receivable, without the member's discount.
            EXPECT_EQ(d.amountToCollectBox()->text(), q("100"));
            EXPECT_EQ(d.tenderedBox()->text(), q("100"));

            d.creditBox()->click();
            EXPECT_FALSE(d.freeBox()->isEnabled());
            EXPECT_EQ(d.amountToCollectBox()->text(), q("0"));
            d.creditBox()->click();
            EXPECT_TRUE(d.freeBox()->isEnabled());

            // The bill is checked out as free. The stored header keeps je 100 and the member's 0.9
            // ratio, but ysje is 0.
            d.freeBox()->click();
            d.checkOutButton()->click();
        },
        picks(member("90000011"))));
    const Header h = header("CY2026120005");
    EXPECT_EQ(h.status, q("免费账单"));
    EXPECT_DOUBLE_EQ(h.ysje, 0);
    EXPECT_DOUBLE_EQ(h.je, 100);
    EXPECT_DOUBLE_EQ(h.zk, 0.9);
    EXPECT_EQ(tableStatus("A01"), q("空闲"));
}

TEST_F(CustJzTest, CreditBillWithoutMemberStoresRatioOne)
{
    // 30 × 2 makes a receivable of 60.
    openBill("CY2026120006", {"A01"}, {{"A01", 30, 2}});
    ASSERT_TRUE(checkOutTile("A01", [](TFrmCustJZ &d) {
        d.creditBox()->click();
        d.checkOutButton()->click();
    }));
    const Header h = header("CY2026120006");
    EXPECT_EQ(h.status, q("挂账账单"));
    EXPECT_DOUBLE_EQ(h.je, 60);
    EXPECT_DOUBLE_EQ(h.ysje, 0);
    // With no member, the ratio is stored as 1, and the member name is the default guest shown
    // when the dialog opens.
    EXPECT_DOUBLE_EQ(h.zk, 1);
    EXPECT_EQ(h.member, q("普通宾客"));
}

TEST_F(CustJzTest, CreditSettlementPassesRatioAndMemberAndDisablesCredit)
{
    openBill("CY2026120007", {"A01"}, {{"A01", 50, 2}});
    // The request is built by hand instead of from a tile and carries a ratio, a member name and
    // creditAllowed false. 0.8 on 100 gives 80.
    CheckoutRequest request;
    request.tableNumber = q("A01");
    request.billNumber = q("CY2026120007");
    request.discountRatio = 0.8;
    request.memberName = q("孙八");
    request.creditAllowed = false;
    windows.script(kCaption, [](QDialog &dialog) {
        auto &d = static_cast<TFrmCustJZ &>(dialog);
        EXPECT_EQ(d.memberBox()->text(), q("孙八"));
        EXPECT_EQ(d.ratioLabel()->text(), q("0.8"));
        EXPECT_EQ(d.amountToCollectBox()->text(), q("80"));
        EXPECT_EQ(d.discountAmountBox()->text(), q("20"));
        EXPECT_FALSE(d.creditBox()->isEnabled());
        EXPECT_TRUE(d.freeBox()->isEnabled());
        // The exact amount is enough.
        d.tenderedBox()->clear();
        QTest::keyClicks(d.tenderedBox(), QStringLiteral("80"));
        EXPECT_EQ(d.changeBox()->text(), q("0"));
        d.checkOutButton()->click();
    });
    QStringList freed;
    ASSERT_TRUE(runCheckoutDialog(ui, ws.desk, request, &freed));
    const Header h = header("CY2026120007");
    EXPECT_EQ(h.status, q("已结账单"));
    EXPECT_DOUBLE_EQ(h.ysje, 80);
    EXPECT_DOUBLE_EQ(h.zk, 0.8);
    EXPECT_EQ(h.member, q("孙八"));
}

TEST_F(CustJzTest, OneTableOfAJointBillFreesAllItsTables)
{
    // One bill covers three tables. A02 has a line of 20, A01 a line of 10 and A03 has none.
    openBill("CY2026120008", {"A01", "A02", "A03"}, {{"A02", 20, 1}, {"A01", 10, 1}});
    QStringList freed;
    ASSERT_TRUE(checkOutTile(
        "A02",
        [](TFrmCustJZ &d) {
            EXPECT_EQ(d.tableNumberLabel()->text(), q("A02"));
            ASSERT_EQ(d.tableList()->count(), 3);
            // The receivable of 30 covers the lines of every table of the bill, not only A02's.
            EXPECT_EQ(d.receivableBox()->text(), q("30"));
            // Every line of the bill, whichever table ordered it, by table number.
            ASSERT_EQ(d.detailGrid()->rowCount(), 2);
            EXPECT_EQ(d.detailGrid()->cellText(0, 0), q("A01"));
            EXPECT_EQ(d.detailGrid()->cellText(1, 0), q("A02"));
            d.checkOutButton()->click();
        },
        {}, &freed));
    // Freed lists every table of the bill in table order, and each one reads as free afterwards.
    EXPECT_EQ(freed, (QStringList{q("A01"), q("A02"), q("A03")}));
    for (const char *bh : {"A01", "A02", "A03"})
        EXPECT_EQ(tableStatus(bh), q("空闲")) << bh;
}

TEST_F(CustJzTest, BillWithoutLinesChecksOutWithEmptyTender)
{
    // With no lines the receivable is 0, so an empty tendered box is accepted.
    openBill("CY2026120009", {"A01"}, {});
    ASSERT_TRUE(checkOutTile("A01", [](TFrmCustJZ &d) {
        EXPECT_EQ(d.receivableBox()->text(), q("0"));
        d.tenderedBox()->clear();
        d.checkOutButton()->click();
    }));
    EXPECT_EQ(header("CY2026120009").status, q("已结账单"));
}

TEST_F(CustJzTest, BoardRefusalsOpenNoWindow)
{
    // Each case is a refusal by the board: no tile selected, or a tile whose table has no open
    // bill.
    struct Case {
        std::optional<TableRow> tile;
        QString message;
    };
    TableRow freeTable = tableOf(ws, q("A01"));
    const Case cases[] = {
        {std::nullopt, q("请选择餐桌！")},
        {freeTable, q("餐桌：A01还未开单，不能结账！")},
    };
    for (const Case &c : cases) {
        ws.messages.clear();
        EXPECT_FALSE(runCheckoutForTile(ui, ws.desk, c.tile));
        EXPECT_EQ(ws.messages.texts(), QStringList{c.message});
    }
    // Neither refusal opens a window.
    EXPECT_TRUE(windows.openedCaptions().isEmpty());
}

// dir holds the settings file, so each print test gets its own.
class CustJzPrintTest : public CustJzTest {
protected:
    QString writeSettings(const QString &port, const QString &extra = {})
    {
        // The settings hold a host, the receipt title and closing line under their sections, and
        // the com key naming the port. extra is appended after them.
        const QString path = dir.filePath(QStringLiteral("SysConfig.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(
            (QStringLiteral("[hostname]\nhostname=127.0.0.1\n[pos_title]\n欢迎光临\n[pos_root]\n谢谢惠顾\n[com]\ncom=")
             + port + QStringLiteral("\n") + extra)
                .toUtf8());
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(CustJzPrintTest, PrintSendsEveryLineOfTheBillAndKeepsTheDialogOpen)
{
    // From its use here, device() names the terminal the dialog writes to and finish() returns the
    // bytes it received.
    PtyPrinter printer;
    ASSERT_TRUE(printer.ok());
    const QString settings = writeSettings(printer.device());
    // A fixed clock makes the time line of the receipt known.
    ws.desk.now = [] { return QDateTime(QDate(2026, 12, 16), QTime(12, 30, 5)); };
    // The A01 line gets a fourth value of 0, and the expected bytes show it printed at 0.00.
    openBill("CY2026120010", {"A01", "A02"}, {{"A02", 12.5, 2}, {"A01", 88.5, 1, 0}});
    const QString itemName =
        zq::test::select(ws.data, q("select PM from HP where ID = 1")).value(0).value(0).toString();

    checkOutTile("A01", [&](TFrmCustJZ &d) {
        d.setSettingsPath(settings);
        // A zero pause between receipt lines keeps the test fast.
        d.setReceiptLinePause(std::chrono::milliseconds(0));
        d.printButton()->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(ws.messages.texts().isEmpty()) << ws.messages.texts().join(u'|').toStdString();
        d.cancelButton()->click();
    });
    const QByteArray received = printer.finish();

    QStringEncoder gbk("GBK");
    // Each expected line is GBK-encoded and ends in a newline, as the receipt does.
    auto line = [&](const QString &text) { return QByteArray(gbk.encode(text)) + '\n'; };
    QByteArray expected;
    expected += line(q(" 欢迎光临"));
    expected += line(q(" *******************************"));
    expected += line(q(" 时间:2026-12-16 12:30:05"));
    expected += line(q(" 品名       单价 数量     金额"));
    expected += line(q(" -------------------------------"));
    // The item line is 30 bytes: a blank and the name padded with blanks.
    QByteArray itemLine = gbk.encode(QStringLiteral(" ") + itemName);
    // This keeps the padding count positive, so the QByteArray size is valid.
    ASSERT_LT(itemLine.size(), 30);
    itemLine += QByteArray(30 - itemLine.size(), ' ') + '\n';
    // A01's gift line first (by table), then A02's.
    expected += itemLine;
    expected += line(q("            0.00*1.00     0.00"));
    expected += itemLine;
    expected += line(q("            12.50*2.00    25.00"));
    expected += line(q(" -------------------------------"));
    // The totals are quantity 1 + 2 = 3.00 and amount 0 + 25 = 25.00.
    expected += line(q(" 数量合计:3.00"));
    expected += line(q(" 金额合计:25.00"));
    expected += line(q(" *******************************"));
    expected += line(q(" 谢谢惠顾"));
    expected += line(q(" "));
    expected += line(q(" "));
    // Line by line, so that a failure names the line that differs.
    EXPECT_EQ(readableLines(received), readableLines(expected));
    // The raw bytes are compared as well, since decoding could hide a byte-level difference.
    EXPECT_EQ(received, expected);
    // Printing does not check out, so the table stays occupied.
    EXPECT_EQ(tableStatus("A01"), q("占用"));
}

TEST_F(CustJzPrintTest, PortAndSettingsFailuresAreToldAndPrintNothing)
{
    openBill("CY2026120011", {"A01"}, {{"A01", 10, 1}});
    // One settings file names a port that does not exist; the other path lies in a folder that was
    // never made.
    const QString unopenable = writeSettings(dir.filePath(QStringLiteral("no-such-port")));
    const QString missing = dir.filePath(QStringLiteral("gone/SysConfig.ini"));
    checkOutTile("A01", [&](TFrmCustJZ &d) {
        d.setReceiptLinePause(std::chrono::milliseconds(0));
        d.setSettingsPath(unopenable);
        d.printButton()->click();
        ASSERT_EQ(ws.messages.requests().size(), 1);
        // A port that cannot open gives a fixed text under an error caption. Missing settings give
        // a critical box that names the path.
        EXPECT_EQ(ws.messages.last().text, q("小票打印机安装错误，打开端口错误！"));
        EXPECT_EQ(ws.messages.last().caption, q("错误"));

        ws.messages.clear();
        d.setSettingsPath(missing);
        d.printButton()->click();
        ASSERT_EQ(ws.messages.requests().size(), 1);
        EXPECT_EQ(ws.messages.last().icon, MessageIcon::Critical);
        EXPECT_TRUE(ws.messages.last().text.contains(missing)) << ws.messages.last().text.toStdString();
        EXPECT_TRUE(d.isVisible());
        d.cancelButton()->click();
    });
}

TEST_F(CustJzPrintTest, LinesThatCannotBeReadAreToldAndPrintNothing)
{
    PtyPrinter printer;
    ASSERT_TRUE(printer.ok());
    const QString settings = writeSettings(printer.device());
    openBill("CY2026120016", {"A01"}, {{"A01", 10, 1}});
    checkOutTile("A01", [&](TFrmCustJZ &d) {
        d.setSettingsPath(settings);
        d.setReceiptLinePause(std::chrono::milliseconds(0));
        // The bill's lines are gone from under the dialog, as when reading them failed.
        ws.data.Tmp().close();
        d.printButton()->click();
        ASSERT_EQ(ws.messages.requests().size(), 1);
        EXPECT_EQ(ws.messages.last().icon, MessageIcon::Critical);
        EXPECT_FALSE(ws.messages.last().text.isEmpty());
        // The override cursor is gone after the failure as well.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(d.isVisible());
        d.cancelButton()->click();
    });
    // Nothing reached the printer.
    EXPECT_TRUE(printer.finish().isEmpty());
    EXPECT_EQ(tableStatus("A01"), q("占用"));
}

TEST_F(CustJzPrintTest, SettingsComeFromTheClientFolderBySysConfigIni)
{
    openBill("CY2026120015", {"A01"}, {{"A01", 10, 1}});
    // The port named there cannot open: its box shows that this file, and no other, was read.
    writeSettings(dir.filePath(QStringLiteral("no-such-port")));
    // The variable is saved and restored afterwards, so later tests see it unchanged.
    const QByteArray previous = qgetenv("ZQCLIENT_HOME");
    const bool hadPrevious = qEnvironmentVariableIsSet("ZQCLIENT_HOME");
    // Pointing ZQCLIENT_HOME at dir makes the dialog, which has no settings path set, read
    // SysConfig.ini from there.
    qputenv("ZQCLIENT_HOME", dir.path().toLocal8Bit());
    checkOutTile("A01", [&](TFrmCustJZ &d) {
        d.printButton()->click();
        EXPECT_EQ(ws.messages.texts(), QStringList{q("小票打印机安装错误，打开端口错误！")});
        d.cancelButton()->click();
    });
    if (hadPrevious)
        qputenv("ZQCLIENT_HOME", previous);
    else
        qunsetenv("ZQCLIENT_HOME");
}

}  // namespace
