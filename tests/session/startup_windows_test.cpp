/*
 * Builds each start-up window on its own and checks its caption, its push-button texts and that
 * every input carries an accessible name. It then looks closer at the login window and the splash.
 * The windows are made against a StartupWorkstation with no reachable server, so the chooser and
 * login exist but cannot bind an account set. No sequence runs; only the splash is shown, through
 * a ScriptedWindowRunner.
 */
#include "client/data/client_dataset.h"
#include "client/session/edit_zt.h"
#include "client/session/frm_login.h"
#include "client/session/frm_server_address.h"
#include "client/session/frm_start.h"
#include "client/session/frm_zt_login.h"
#include "client/session/server_connection.h"
#include "tests/session/startup_test_support.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace zq::client;
using zq::test::q;

namespace {

QStringList buttonTexts(const QWidget &window)
{
    // Collected in findChildren order, so each expected list fixes the buttons' order as well.
    QStringList texts;
    for (const QPushButton *button : window.findChildren<QPushButton *>())
        texts.append(button->text());
    return texts;
}

// Inputs a screen reader could not name: no accessible name of their own.
QStringList unnamedInputs(const QWidget &window)
{
    QStringList unnamed;
    for (QWidget *input : window.findChildren<QWidget *>()) {
        // Line edits, combo boxes and item views count as inputs. Header views are parts of their
        // view.
        const bool isInput = qobject_cast<QLineEdit *>(input) || qobject_cast<QComboBox *>(input)
            || qobject_cast<QAbstractItemView *>(input);
        // Widgets in another top-level window, such as a combo box's popup list, belong to that
        // window and are skipped.
        if (!isInput || qobject_cast<QHeaderView *>(input) || input->window() != &window)
            continue;
        if (qobject_cast<QLineEdit *>(input) && qobject_cast<QComboBox *>(input->parentWidget()))
            continue;  // the edit part of a combo box is named by the box
        if (input->accessibleName().isEmpty())
            unnamed.append(input->objectName() + QLatin1Char('/')
                           + QString::fromLatin1(input->metaObject()->className()));
    }
    return unnamed;
}

TEST(StartupWindows, EachWindowHasItsCaptionButtonsAndNamedInputs)
{
    // The server is not there: the windows are made all the same, just not Ready.
    zq::test::StartupWorkstation station(zq::test::closedLoopbackPort());
    station.app.AccountNo = q("001");
    // An accounts dataset without a data module, enough for the rename window to be built.
    ClientDataSet accounts(q("Accounts"), nullptr, q("dspAccounts"));
    const auto workstation = [] { return q("TEST-PC"); };

    struct Case {
        const char *name;
        std::function<std::unique_ptr<QDialog>()> make;
        QString caption;
        QStringList buttons;
    } cases[] = {
        {"server address",
         [&] { return std::make_unique<TFrmSeverAdress>(station.folder(), station.app); },
         q("服务器名称或IP地址"),
         {q("确定(&O)"), q("取消(&C)")}},
        {"chooser",
         [&] {
             // Built with the connect timeout the start-up uses.
             return std::make_unique<TfrmZTLogin>(station.context, station.folder(), nullptr, workstation,
                                                  kStartupConnectTimeoutMs);
         },
         station.app.VersionInfo.FullTitle(),
         {q("确定(&O)"), q("取消(&C)")}},
        {"rename",
         [&] { return std::make_unique<TEditZTFrm>(accounts, station.messages); },
         q("修改帐套"),
         {q("确定"), q("取消")}},
        {"login",
         [&] { return std::make_unique<TfrmLogin>(station.context, station.folder(), nullptr, workstation); },
         q("用户登录"),
         {q("确定(&O)"), q("取消(&C)")}},
    };
    for (const Case &c : cases) {
        // Each window is made and destroyed within one pass.
        const std::unique_ptr<QDialog> window = c.make();
        EXPECT_EQ(window->windowTitle(), c.caption) << c.name;
        EXPECT_EQ(buttonTexts(*window), c.buttons) << c.name;
        EXPECT_EQ(unnamedInputs(*window), QStringList()) << c.name;
    }
}

TEST(StartupWindows, TheLoginWindowShowsItsLabelsAndHintsAndHidesThePassword)
{
    // Port 0 means no server is named in the client folder at all.
    zq::test::StartupWorkstation station(0);
    TfrmLogin login(station.context, station.folder(), nullptr, [] { return q("TEST-PC"); });
    QStringList labels;
    for (const QLabel *label : login.findChildren<QLabel *>())
        labels.append(label->text());
    EXPECT_EQ(labels, (QStringList{q("用户代码:"), q("登录密码:"), q("初始密码为空"), q("直接确定即可")}));
    EXPECT_EQ(login.passwordBox()->echoMode(), QLineEdit::Password);
    // The code box's model has two columns: code and name.
    const auto *users = login.codeBox()->model();
    EXPECT_EQ(users->headerData(0, Qt::Horizontal).toString(), q("用户代码"));
    EXPECT_EQ(users->headerData(1, Qt::Horizontal).toString(), q("用户名称"));
    // No server: the account set could not be bound, so nothing can be typed.
    EXPECT_FALSE(login.Ready());
    EXPECT_FALSE(login.codeBox()->isEnabled());
}

TEST(StartupWindows, TheSplashClosesOnAClickOnlyWhenClosable)
{
    const TVersionInfo version;
    // Runs once not closable, then once closable.
    for (const bool closable : {false, true}) {
        TfrmStart splash(version);
        splash.setClosable(closable);
        ScriptedWindowRunner runner;
        bool openAfterClick = false, openAfterEscape = false;
        // A script without a caption runs when exec shows the splash. It checks the fixed size and
        // clicks the centre; if the splash is still open, it tries Escape.
        runner.script([&](QDialog &dialog) {
            EXPECT_EQ(dialog.size(), QSize(400, 300));
            QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(200, 150));
            openAfterClick = dialog.isVisible();
            if (dialog.isVisible()) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
                openAfterEscape = dialog.isVisible();
            }
        });
        // Accepted only when the click closed the splash. Otherwise neither the click nor Escape
        // ends it.
        EXPECT_EQ(runner.exec(splash), closable ? QDialog::Accepted : QDialog::Rejected) << closable;
        EXPECT_EQ(openAfterClick, !closable) << closable;
        EXPECT_EQ(openAfterEscape, !closable) << closable;
    }
}

}  // namespace
