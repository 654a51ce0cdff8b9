// The account-set manager ("帐套管理") offscreen against the in-process server: a set created
// through the new-set dialog, bound by another workstation (its deletion refused), released and
// deleted, its folder gone; the dialog's rules; the session's own set.
#include "client/data/client_dataset.h"
#include "client/framework/data_grid.h"
#include "client/session/frm_zt_manager.h"
#include "client/session/new_zt.h"
#include "tests/session/admin_test_support.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

using namespace zq::client;

namespace zq::test {
namespace {

// Caption of the new-set dialog; scripts are keyed by it.
const QString kNewSet = QStringLiteral("新建帐套");
// The refusal shown both when another workstation is bound to the set and when it is the session's
// own set.
const QString kInUse = QStringLiteral("删除帐套出错，帐套正在使用！");

class AccountSetManagerTest : public AdminWindowTest {
protected:
    void SetUp() override
    {
        AdminWindowTest::SetUp();
        // The session's current set name, so the rename test can see it follow the stored name.
        station.app.AccountName = q("总店");
    }

    // Plays the new-set dialog: the three boxes typed, then "创建".
    void scriptNewSet(const QString &code, const QString &name, const QString &company)
    {
        // Arguments are captured by value because the script runs later, when newAccountSet opens
        // the dialog.
        station.windows.script(kNewSet, [=](QDialog &dialog) {
            auto &form = static_cast<TNewZTFrm &>(dialog);
            typeInto(form.codeBox(), code);
            typeInto(form.nameBox(), name);
            typeInto(form.companyBox(), company);
            form.createButton()->click();
        });
    }

    // Account codes in column 0 of the manager's grid, top to bottom.
    static QStringList codes(TfrmZTManager &manager)
    {
        QStringList result;
        DataGrid *grid = manager.grid();
        for (int row = 0; row < grid->rowCount(); ++row)
            result << grid->cellText(row, 0);
        return result;
    }

    // The folder named by a code under the server's data directory, where the tests expect each
    // set's files.
    QString folderOf(const char *code) const { return QDir(fx.dataDir()).filePath(QString::fromLatin1(code)); }
};

TEST_F(AccountSetManagerTest, ASetIsCreatedBoundElsewhereRefusedReleasedAndDeletedWithItsFolder)
{
    TfrmZTManager manager(station.context);
    manager.show();
    EXPECT_EQ(manager.windowTitle(), q("帐套管理"));
    EXPECT_EQ(codes(manager), QStringList{QStringLiteral("001")});

    scriptNewSet(QStringLiteral("003"), q("三号店"), q("老王饭庄三号店"));
    // Opens the dialog, which the script fills; the server then creates the set, its database and
    // its registry row.
    manager.newAccountSet();
    // Every dialog that opened had a script waiting for it.
    EXPECT_EQ(station.windows.unscripted(), 0);
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|'));
    EXPECT_EQ(codes(manager), (QStringList{QStringLiteral("001"), QStringLiteral("003")}));
    EXPECT_EQ(manager.accounts().asString(QStringLiteral("AccountNo")), QStringLiteral("003"))
        << "the new set is current";
    EXPECT_TRUE(QFileInfo(fx.accountDatabasePath(QStringLiteral("003"))).isFile());
    {
        // Read directly from the registry file, not through the server.
        DbFile registry(fx.registryPath());
        EXPECT_EQ(registry.rows(QStringLiteral("select AccountName, CompanyName from Act_ZQSys where AccountNo='003'")),
                  (QVector<QVariantList>{{q("三号店"), q("老王饭庄三号店")}}));
    }

    // Another workstation chooses the new set (bound, not logged in): the deletion is refused.
    auto other = fx.connect();
    ASSERT_TRUE(other);
    // Code 003 goes in the second argument; the test requires the reply 0, after which the other
    // session is bound to the set.
    ASSERT_EQ(other->call(QStringLiteral("ConnectAct"), {QString(), QStringLiteral("003"), QString(), QString()})
                  .value.toInt(),
              0);
    // One scripted Ok answers the confirmation; the second request is the error box, which needs
    // no script.
    station.messages.script(MessageButton::Ok);
    manager.deleteAccountSet();
    ASSERT_EQ(station.messages.requests().size(), 2);
    EXPECT_EQ(station.messages.requests().at(0).text, q("真的要删除<三号店>帐套吗？"));
    EXPECT_EQ(station.messages.requests().at(0).caption, q("提醒"));
    EXPECT_EQ(station.messages.last().text, kInUse);
    EXPECT_EQ(station.messages.last().caption, q("错误"));
    EXPECT_TRUE(QFileInfo(folderOf("003")).isDir());
    EXPECT_EQ(codes(manager), (QStringList{QStringLiteral("001"), QStringLiteral("003")}));

    // Released: deleted, folder and journal files with it.
    other->close();
    other.reset();
    // The server must have dropped the closed session, leaving the admin's and the station's,
    // before the set counts as released.
    waitForSessions(2);
    station.messages.clear();
    station.messages.script(MessageButton::Ok);
    manager.deleteAccountSet();
    // This time only the question is shown; no error follows.
    EXPECT_EQ(texts(), QStringList{q("真的要删除<三号店>帐套吗？")});
    EXPECT_EQ(codes(manager), QStringList{QStringLiteral("001")});
    EXPECT_FALSE(QFileInfo::exists(folderOf("003")));
    EXPECT_EQ(station.messages.unscriptedQuestions(), 0);
}

TEST_F(AccountSetManagerTest, TheSessionsOwnSetIsRefusedBeforeAskingAndACancelledAnswerDeletesNothing)
{
    // A second set, created through the admin connection, so there is one to delete beside 001.
    ASSERT_TRUE(admin->call(QStringLiteral("CreateAccountSet"), {QStringLiteral("004"), q("四号店"), QString()}).ok);
    TfrmZTManager manager(station.context);
    manager.show();
    // 001 is the session's own set; it is refused before any question, so no answer is scripted.
    ASSERT_TRUE(manager.accounts().locate(QStringLiteral("AccountNo"), QStringLiteral("001")));
    manager.deleteAccountSet();
    EXPECT_EQ(texts(), QStringList{kInUse}) << "no question for the set in use";
    EXPECT_EQ(station.messages.last().caption, q("错误"));

    station.messages.clear();
    ASSERT_TRUE(manager.accounts().locate(QStringLiteral("AccountNo"), QStringLiteral("004")));
    // Cancel at the question leaves the set and its folder in place.
    station.messages.script(MessageButton::Cancel);
    manager.deleteAccountSet();
    EXPECT_EQ(texts(), QStringList{q("真的要删除<四号店>帐套吗？")});
    EXPECT_TRUE(QFileInfo(folderOf("004")).isDir());
}

TEST_F(AccountSetManagerTest, TheNewSetDialogRefusesAMissingCodeOrNameAndTakesLettersAndDigitsOnly)
{
    struct Case {
        const char *typedCode;
        const char *name;
        const char *message;  // null: the dialog closes with OK
        const char *code;     // what the code box holds
    };
    // Dot, slash and backslash are dropped as they are typed, so "./\\" leaves the box empty and
    // "0.1\\A" becomes 01A and is accepted.
    const Case cases[] = {
        {"", "店", "帐套代码不能为空", ""},
        {"./\\", "店", "帐套代码不能为空", ""},  // nothing of it gets into the box
        {"01A", "", "帐套名称不能为空", "01A"},
        {"01A", "   ", "帐套名称不能为空", "01A"},
        {"0.1\\A", "店", nullptr, "01A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typedCode);
        station.messages.clear();
        TNewZTFrm dialog(station.messages);
        dialog.show();
        typeInto(dialog.codeBox(), q(c.typedCode));
        typeInto(dialog.nameBox(), q(c.name));
        dialog.createButton()->click();
        EXPECT_EQ(dialog.codeBox()->text(), q(c.code));
        // A message means one box was shown and the dialog stayed open.
        if (c.message) {
            EXPECT_EQ(texts(), QStringList{q(c.message)});
            EXPECT_TRUE(dialog.isVisible());
        } else {
            EXPECT_TRUE(texts().isEmpty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }
    // A code put in by other means than typing is held to the same rule.
    TNewZTFrm dialog(station.messages);
    // setText skips the key-by-key filter, so confirm() must check the code on its own.
    dialog.codeBox()->setText(QStringLiteral("a.b"));
    dialog.nameBox()->setText(q("店"));
    station.messages.clear();
    dialog.confirm();
    EXPECT_EQ(texts(), QStringList{q("帐套代码只能是字母或数字")});
}

TEST_F(AccountSetManagerTest, ACodeTheServerRefusesCreatesNothing)
{
    // An existing folder 005 makes the server refuse that code, as 001 is refused for already
    // being registered.
    ASSERT_TRUE(QDir(fx.dataDir()).mkdir(QStringLiteral("005")));
    TfrmZTManager manager(station.context);
    manager.show();
    for (const char *code : {"001", "005"}) {
        SCOPED_TRACE(code);
        station.messages.clear();
        scriptNewSet(q(code), q("重复"), QString());
        manager.newAccountSet();
        ASSERT_EQ(station.messages.requests().size(), 1);
        // Only the prefix is fixed; the rest of the text is the server's reason.
        EXPECT_TRUE(station.messages.last().text.startsWith(q("新建帐套出错！"))) << station.messages.last().text;
        EXPECT_EQ(station.messages.last().caption, q("错误"));
        EXPECT_EQ(codes(manager), QStringList{QStringLiteral("001")});
    }
    // The refused creation leaves the existing folder in place and empty.
    EXPECT_TRUE(QDir(folderOf("005")).isEmpty()) << "a folder that was there is left alone";
}

TEST_F(AccountSetManagerTest, RenamingGoesThroughTheRenameDialog)
{
    TfrmZTManager manager(station.context);
    manager.show();
    // The rename dialog's boxes are found by object name, not through accessors.
    station.windows.script(q("修改帐套"), [](QDialog &dialog) {
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("edtAccountName"));
        typeInto(name, q("本店"));
        dialog.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
    });
    manager.renameAction()->trigger();
    DbFile registry(fx.registryPath());
    EXPECT_EQ(registry.scalar(QStringLiteral("select AccountName from Act_ZQSys where AccountNo='001'")).toString(),
              q("本店"));
    // Renaming the session's own set also changes the name the session holds.
    EXPECT_EQ(station.app.AccountName, q("本店")) << "the session's own set";
}

TEST_F(AccountSetManagerTest, AUserWithoutTheRightIsRefusedByTheServer)
{
    // A second user, logged in on its own workstation with its own message box list.
    run("insert into AppUser (ID, uCode, uName, gID, gName) values (2, 'W1', '服务员', '(1)', '管理组')");
    Workstation waiter;
    ASSERT_NO_THROW(waiter.logIn(fx.port(), QStringLiteral("W1")));
    TfrmZTManager manager(waiter.context);
    waiter.windows.script(kNewSet, [](QDialog &dialog) {
        auto &form = static_cast<TNewZTFrm &>(dialog);
        typeInto(form.codeBox(), QStringLiteral("006"));
        typeInto(form.nameBox(), q("六号店"));
        form.createButton()->click();
    });
    // The dialog opens and is filled; the refusal comes from the server, in one message.
    manager.newAccountSet();
    ASSERT_EQ(waiter.messages.requests().size(), 1);
    EXPECT_TRUE(waiter.messages.last().text.contains(q("没有帐套管理的权限"))) << waiter.messages.last().text;
    EXPECT_FALSE(QFileInfo::exists(folderOf("006")));
}

}  // namespace
}  // namespace zq::test
