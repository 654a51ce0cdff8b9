// The user list ("用户管理"), the user form and the password dialog ("更改密码") offscreen against
// the in-process server.
#include "client/data/client_dataset.h"
#include "client/framework/multi_select.h"
#include "client/session/frm_sys_password.h"
#include "client/session/frm_sys_user.h"
#include "client/session/frm_sys_user_edit.h"
#include "common/codes.h"
#include "tests/session/admin_test_support.h"

#include <QAction>
#include <QLabel>
#include <QListWidgetItem>
#include <QPushButton>

using namespace zq::client;

namespace zq::test {
namespace {

// Caption of the user form when it opens to add a user. scriptNewUser registers its script under
// this caption, and the new-user test expects it first among the opened captions.
const QString kUserForm = q("用户管理基础资料增加");

// Gives the tests two users: the administrator row SYS that the base fixture holds, and user 'ABC'
// (ID 2) in a second group (ID 2). That is why an unchanged table counts 2 rows.
class UsersWindowTest : public AdminWindowTest {
protected:
    void SetUp() override
    {
        AdminWindowTest::SetUp();
        // The group is stored before the user that names it. A user's gID holds group IDs in
        // parentheses, separated by commas, as in '(2)' here and '(1,2)' later.
        run("insert into AppUserGroup (ID, gName, bmid) values (2, '服务组', 1)");
        run("insert into AppUser (ID, uCode, uName, gID, gName) values (2, 'ABC', '老用户', '(2)', '服务组')");
    }

    // Plays the user form: code and name typed, groups picked (their IDs ticked in the multiple
    // choice), then OK; when the form stays open (a refusal), cancel.
    void scriptNewUser(const QString &code, const QString &name, const QStringList &groups)
    {
        // The script must be registered before the list's New action is triggered, because it runs
        // only when the modal form opens. The captures are by value because code, name and groups
        // are gone from the stack by then. 'this' is captured for station.
        station.windows.script(kUserForm, [=, this](QDialog &dialog) {
            auto &form = static_cast<TfrmSysUserEdit &>(dialog);
            typeInto(form.codeBox(), code);
            typeInto(form.nameBox(), name);
            if (!groups.isEmpty()) {
                // The picker's script is queued inside the form's script and before triggerPicker.
                // The picker is modal, so its script must already be waiting when it opens.
                station.windows.script([groups](QDialog &choice) {
                    auto &pick = static_cast<TMultiSelectFrm &>(choice);
                    for (const QString &id : groups)
                        pick.entry(id)->setCheckState(Qt::Checked);
                    pick.okButton()->click();
                    // If OK left the picker open, reject ends its modal loop so the form's script
                    // can go on to press OK.
                    if (pick.isVisible())
                        pick.reject();
                });
                form.groupBox()->triggerPicker();
            }
            form.okButton()->click();
            if (form.isVisible())
                form.cancelButton()->click();
        });
    }

    // The password column is read too, so a test can see that a new user is stored with NULL
    // there.
    QVector<QVariantList> users() const
    {
        return rows("select ID, uCode, uName, uPassword, gID, gName from AppUser order by ID");
    }
};

// The SYS row is protected. Modify and Delete each post one warning instead of opening the form or
// asking to delete.
TEST_F(UsersWindowTest, TheAdministratorsRowIsNeitherOpenedNorDeleted)
{
    TfrmSysUser list(station.context);
    list.show();
    EXPECT_EQ(list.windowTitle(), q("用户管理"));
    EXPECT_FALSE(list.banner()->isVisible());
    EXPECT_TRUE(list.aDel()->isVisible());
    ASSERT_TRUE(list.DataSet()->locate(QStringLiteral("uCode"), QStringLiteral("SYS")));
    list.aModify()->trigger();
    list.aDel()->trigger();
    // Exactly two requests, one per action, in the order the actions were triggered.
    ASSERT_EQ(station.messages.requests().size(), 2);
    EXPECT_EQ(station.messages.requests().at(0).text, q("不能修改 'SYS - 管理员' 的资料!"));
    EXPECT_EQ(station.messages.requests().at(1).text, q("不能删除 'SYS - 管理员' 的资料!"));
    for (const MessageRequest &request : station.messages.requests()) {
        EXPECT_EQ(request.caption, q("用户管理"));
        EXPECT_EQ(request.icon, MessageIcon::Warning);
    }
    // Neither action opened a dialog, and the row count below shows nothing was deleted.
    EXPECT_TRUE(station.windows.openedCaptions().isEmpty());
    EXPECT_EQ(users().size(), 2);
}

TEST_F(UsersWindowTest, ANewUserHasItsGroupsAndNoPasswordAndLogsInWithAnEmptyOne)
{
    TfrmSysUser list(station.context);
    list.show();
    // The code is typed with spaces around it and in lower case. It is stored trimmed as "w1", and
    // the login below with "W1" still finds the user.
    scriptNewUser(QStringLiteral(" w1 "), q("王服务"), {QStringLiteral("1"), QStringLiteral("2")});
    list.aNew()->trigger();
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|'));
    // The form opens first and the picker opens from inside it, so both captions are recorded in
    // that order.
    EXPECT_EQ(station.windows.openedCaptions(), (QStringList{kUserForm, q("请选择用户组")}));
    // The new row takes ID 3 after 1 and 2. Its gID is '(1,2)' in ID order, gName joins the two
    // group names with a comma, and the password stays NULL.
    EXPECT_EQ(users().last(),
              (QVariantList{qint64(3), QStringLiteral("w1"), q("王服务"), QVariant(), QStringLiteral("(1,2)"),
                            q("管理组,服务组")}));
    // A second workstation logs in as the new user without giving a password.
    Workstation newcomer;
    EXPECT_NO_THROW(newcomer.logIn(fx.port(), QStringLiteral("W1")));
}

TEST_F(UsersWindowTest, TheFormRefusesWhatNoUserMayHave)
{
    struct Case {
        const char *code;
        QStringList groups;
        QString message;
    };
    // Each case must be refused with its message as the first text: empty code, no group, 'abc' (a
    // lower-case duplicate of 'ABC'), the reserved code in two spellings, and group 0 picked.
    const Case cases[] = {
        {"", {QStringLiteral("1")}, q("'用户代码'未录入, 请继续录入!")},
        {"w2", {}, q("'用户组'未录入, 请继续录入!")},
        {"abc", {QStringLiteral("1")}, q("【用户代码】不能重复，请重新输入！")},
        {"sys", {QStringLiteral("1")}, QString::fromUtf8(zq::code_messages::kSysReserved)},
        {" Sys", {QStringLiteral("1")}, QString::fromUtf8(zq::code_messages::kSysReserved)},
        {"w3", {QStringLiteral("0")}, q("不能选择【所有(0)】")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // Messages are cleared for each case, so texts().first() is this case's refusal and not an
        // earlier one.
        station.messages.clear();
        // Each case gets a fresh list, rejected at the end, so no form or cursor state carries
        // over from the case before.
        TfrmSysUser list(station.context);
        list.show();
        scriptNewUser(q(c.code), q("某人"), c.groups);
        list.aNew()->trigger();
        ASSERT_FALSE(texts().isEmpty());
        EXPECT_EQ(texts().first(), c.message);
        // Only SYS and ABC are still stored after a refusal.
        EXPECT_EQ(users().size(), 2) << "nothing stored";
        list.reject();
    }
}

TEST_F(UsersWindowTest, TheGroupPickerStartsFromTheShownUsersGroupsAndFromNoneForANewUser)
{
    // User DEF (ID 3) is in groups 1 and 2, so stepping from ABC to the next record shows a
    // different set of ticks.
    run("insert into AppUser (ID, uCode, uName, gID, gName) values (3, 'DEF', '两组', '(1,2)', '管理组,服务组')");
    TfrmSysUser list(station.context);
    list.show();
    ASSERT_TRUE(list.DataSet()->locate(QStringLiteral("uCode"), QStringLiteral("ABC")));
    QStringList ticked;
    // Modifying opens the form under its own caption. The script drives it while aModify's modal
    // form is open.
    station.windows.script(q("用户管理基础资料修改"), [&](QDialog &dialog) {
        auto &form = static_cast<TfrmSysUserEdit &>(dialog);
        // What the picker shows ticked when it opens, as "1,2"; then it is closed unchanged.
        const auto pickerTicks = [&] {
            station.windows.script([&](QDialog &choice) {
                auto &pick = static_cast<TMultiSelectFrm &>(choice);
                QStringList ids;
                // Entries 0, 1 and 2 are checked; these are the only group IDs the fixture stores
                // plus 0.
                for (const char *id : {"0", "1", "2"}) {
                    if (pick.entry(QString::fromLatin1(id))->checkState() == Qt::Checked)
                        ids << QString::fromLatin1(id);
                }
                ticked << ids.join(QLatin1Char(','));
                // Reject closes the picker without changing the form's groups, so every later step
                // still shows what the record loaded.
                pick.reject();
            });
            form.groupBox()->triggerPicker();
        };
        // Steps in order: ABC shows "2"; Next goes to DEF, "1,2"; Prior goes back to ABC, "2";
        // Insert starts a blank record with nothing ticked.
        pickerTicks();
        form.nextButton()->click();
        pickerTicks();
        form.priorButton()->click();
        pickerTicks();
        form.insertButton()->click();
        pickerTicks();
        form.cancelButton()->click();
    });
    list.aModify()->trigger();
    // Every dialog that opened met a script, so no step opened a form the test did not expect.
    EXPECT_EQ(station.windows.unscripted(), 0);
    EXPECT_EQ(ticked, (QStringList{QStringLiteral("2"), QStringLiteral("1,2"), QStringLiteral("2"), QString()}));
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|'));
}

TEST_F(UsersWindowTest, AUserIsDeletedAfterTheQuestion)
{
    TfrmSysUser list(station.context);
    list.show();
    ASSERT_TRUE(list.DataSet()->locate(QStringLiteral("uCode"), QStringLiteral("ABC")));
    // A scripted Yes answers the delete question. After that only SYS is left, and the question is
    // the only message.
    station.messages.script(MessageButton::Yes);
    list.aDel()->trigger();
    EXPECT_EQ(texts(), QStringList{q("确定要删除此项资料吗?")});
    EXPECT_EQ(users().size(), 1);
}

TEST_F(UsersWindowTest, SysResetsAnotherUsersPasswordAndOthersSeeNoSuchCommand)
{
    {
        TfrmSysUser list(station.context);
        list.show();
        ASSERT_TRUE(list.aResetPassword()->isVisible());
        ASSERT_TRUE(list.DataSet()->locate(QStringLiteral("uCode"), QStringLiteral("ABC")));
        station.windows.script(q("更改密码"), [](QDialog &dialog) {
            auto &form = static_cast<TfrmSysPassword &>(dialog);
            // Opened from the list, the dialog is in reset mode, so it asks only for the new
            // password and its confirmation.
            EXPECT_TRUE(form.isReset());
            EXPECT_FALSE(form.oldBox()->isVisible());
            typeInto(form.newBox(), QStringLiteral("n3w"));
            typeInto(form.confirmBox(), QStringLiteral("n3w"));
            form.okButton()->click();
        });
        list.aResetPassword()->trigger();
        EXPECT_EQ(texts(), QStringList{q("口令已成功修改，请紧记！")});
    }
    // Now that ABC has a password, logging in without one is refused with DataError.
    Workstation refused;
    EXPECT_THROW(refused.logIn(fx.port(), QStringLiteral("ABC")), zq::client::DataError);
    Workstation user;
    ASSERT_NO_THROW(user.logIn(fx.port(), QStringLiteral("ABC"), QStringLiteral("n3w")));
    // A list opened in ABC's own session hides the reset command. Only the SYS session showed it.
    TfrmSysUser list(user.context);
    EXPECT_FALSE(list.aResetPassword()->isVisible());
}

class PasswordDialogTest : public AdminWindowTest {
protected:
    // The dialog with the three boxes typed and OK pressed; whether it closed.
    bool change(const char *old, const char *fresh, const char *confirm)
    {
        // Every call builds a new dialog on the same SYS session, so the calls act one after
        // another on one stored password.
        TfrmSysPassword dialog(station.context);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), q("更改密码"));
        typeInto(dialog.oldBox(), q(old));
        typeInto(dialog.newBox(), q(fresh));
        typeInto(dialog.confirmBox(), q(confirm));
        dialog.okButton()->click();
        // A refusal leaves the dialog open and a success closes it, so visibility gives the
        // outcome.
        return !dialog.isVisible();
    }
};

TEST_F(PasswordDialogTest, TheServerChecksTheOldPasswordAndStoresTheNewOneHashed)
{
    // Old password "x" is wrong and refused. Next, the confirmation differs in case and is
    // refused. Last, an empty old password matches the current one and the change is accepted.
    EXPECT_FALSE(change("x", "Secret1", "Secret1"));
    EXPECT_FALSE(change("", "Secret1", "secret1"));
    EXPECT_TRUE(change("", "Secret1", "Secret1"));
    const QStringList expected = {q("原口令输入错误，不能成功修改！"), q("口令核对错误，不能成功修改！"),
                                  q("口令已成功修改，请紧记！")};
    EXPECT_EQ(texts(), expected);
    const QVector<MessageIcon> icons = {MessageIcon::Warning, MessageIcon::Warning, MessageIcon::Information};
    for (int i = 0; i < station.messages.requests().size(); ++i) {
        EXPECT_EQ(station.messages.requests().at(i).caption, q("更改密码"));
        EXPECT_EQ(station.messages.requests().at(i).icon, icons.value(i));
    }
    // The value is read straight from the database. The argon2id prefix shows the new password was
    // stored as a hash, not as typed.
    EXPECT_TRUE(rows("select uPassword from AppUser where ID = 1")
                    .value(0)
                    .value(0)
                    .toString()
                    .startsWith(QStringLiteral("$argon2id$")));
    // After the change, SYS is refused without a password and accepted with the new one.
    Workstation refused;
    EXPECT_THROW(refused.logIn(fx.port(), QStringLiteral("SYS")), zq::client::DataError);
    Workstation again;
    EXPECT_NO_THROW(again.logIn(fx.port(), QStringLiteral("SYS"), QStringLiteral("Secret1")));
}

}  // namespace
}  // namespace zq::test
