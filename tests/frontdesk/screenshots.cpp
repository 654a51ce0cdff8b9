// Pictures of the client's windows for the documentation: each window is built over the demo
// account set of an in-process server, shown on the display (Xvfb in scripts/screenshots.sh) and
// grabbed from the screen as the user would see it. The start-up windows are those of a real run
// of the start-up sequence, each pictured and then confirmed.
//
//   zq_screenshots OUTPUT_FOLDER
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/data_grid.h"
#include "client/framework/db_tree.h"
#include "client/frontdesk/client_style.h"
#include "client/frontdesk/frm_cust_bz.h"
#include "client/frontdesk/frm_cust_gh.h"
#include "client/frontdesk/frm_cust_hb.h"
#include "client/frontdesk/frm_cust_jz.h"
#include "client/frontdesk/frm_cust_kd.h"
#include "client/frontdesk/frm_cust_xf.h"
#include "client/frontdesk/frm_cust_zt.h"
#include "client/frontdesk/frm_main.h"
#include "client/frontdesk/frm_yd.h"
#include "client/frontdesk/operations/change_table.h"
#include "client/frontdesk/operations/checkout.h"
#include "client/frontdesk/operations/merge_bill.h"
#include "client/frontdesk/operations/open_table.h"
#include "client/frontdesk/operations/table_states.h"
#include "client/frontdesk/operations/takeaway.h"
#include "client/frontdesk/table_tile.h"
#include "client/masterdata/dish_import_frm.h"
#include "client/masterdata/frm_fang_tai_set.h"
#include "client/masterdata/frm_hp.h"
#include "client/masterdata/frm_vip.h"
#include "client/masterdata/item_type_frm.h"
#include "client/masterdata/operations/dish_import.h"
#include "client/masterdata/pub_project_frm.h"
#include "client/queries/frm_rpt_xs.h"
#include "client/session/client_folder.h"
#include "client/session/core/global.h"
#include "client/session/core/session_login.h"
#include "client/session/core/session_records.h"
#include "client/session/desktop_services.h"
#include "client/session/frm_popedom.h"
#include "client/session/frm_print_modal.h"
#include "client/session/frm_start.h"
#include "client/session/frm_sys_password.h"
#include "client/session/frm_sys_user.h"
#include "client/session/frm_system_set.h"
#include "client/session/frm_zt_manager.h"
#include "client/session/new_zt.h"
#include "client/session/startup_sequence.h"
#include "tests/support/server_fixture.h"
#include "tests/support/trust_every_server.h"
#include "tests/support/workstation.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTreeWidget>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <optional>
#include <tuple>

using namespace zq::client;

namespace {

// Every literal that carries Chinese text, whether in a statement, a caption or a value, passes
// through here so that its bytes are read as UTF-8 and not as Latin-1.
QString q(const char *text) { return QString::fromUtf8(text); }

using zq::test::Workstation;

// Waits until the window is on the screen and painted.
void settle(QWidget &window)
{
    // Waits at most 5000 ms. A window that never becomes exposed would grab as a blank picture, so
    // the run stops with an exception instead.
    if (!QTest::qWaitForWindowExposed(&window, 5000))
        throw std::runtime_error("window not exposed");
    // Five rounds of event processing with a 20 ms pause each, about 100 ms in all, let queued
    // layout and paint events land before anything is grabbed.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
}

void save(const QPixmap &picture, const QString &path)
{
    // A null pixmap or a failed write ends the whole run, so a picture can't silently go missing.
    // With no format given, Qt picks the format from the path's suffix.
    if (picture.isNull() || !picture.save(path))
        throw std::runtime_error(("cannot write " + path).toStdString());
    // Each written picture is reported on stdout as its path and pixel size, for example
    // "out/about.png 480x320".
    QTextStream(stdout) << path << " " << picture.width() << "x" << picture.height() << "\n";
}

// The window as it is on the screen.
void shoot(QWidget &window, const QString &path)
{
    settle(window);
    // Grabs the window by its native id from the screen that holds it, so the picture is what is
    // actually on the display rather than a render of the widget tree.
    save(window.screen()->grabWindow(window.winId()), path);
}

// The window with one of its menus open: the screen area both cover.
void shootWithMenu(QWidget &window, QMenu &menu, const QString &path)
{
    settle(window);
    // The window must own a QMenuBar. The rectangle of the menu's action in that bar is the
    // rectangle of the menu's title.
    const QRect title = window.findChild<QMenuBar *>()->actionGeometry(menu.menuAction());
    // Popping up one pixel below the title's bottom edge, in global coordinates, puts the menu
    // where a click on its title would drop it.
    menu.popup(window.mapToGlobal(QPoint(title.left(), title.bottom() + 1)));
    settle(menu);
    // The grabbed area is the union of the window's frame and the popup, so a menu that reaches
    // past the window's edge is not cut off.
    const QRect area = window.frameGeometry().united(menu.geometry());
    // Window id 0 grabs from the desktop itself. This is needed because the menu is a top-level
    // window of its own and would be missing from a grab of the main window's id.
    save(window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()), path);
    // Hidden afterwards so that the next shot starts without this popup on the screen.
    menu.hide();
}

// Pictures each window it is asked to show (named by the window's object name), then plays the
// user: in the account-set chooser the rename dialog is opened (and pictured, and cancelled)
// before OK; the other windows are confirmed with OK, or closed when they have none.
class PicturingRunner final : public WindowRunner {
public:
    // Pictures go into the output folder. The hash maps a dialog's object name to the file name
    // its picture is written under.
    PicturingRunner(QDir output, QHash<QString, QString> files) : m_output(output), m_files(std::move(files)) {}

    int exec(QDialog &dialog) override
    {
        // Set before the dialog is shown, so that a dialog closed in any way other than accepting
        // itself reports Rejected.
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        // Dialogs are looked up by object name, not by caption or class. A name missing from the
        // map gives an empty string, and then only a warning goes to stderr.
        const QString file = m_files.value(dialog.objectName());
        if (!file.isEmpty())
            shoot(dialog, m_output.filePath(file));
        else
            std::fprintf(stderr, "no picture named for window %s\n", qPrintable(dialog.objectName()));
        // Only the account-set chooser gets this extra step. The map has a file for EditZTFrm, so
        // the rename dialog is pictured when the rename action runs it through this runner.
        // EditZTFrm also counts as an edit form below, so it is never confirmed.
        if (dialog.objectName() == QLatin1String("frmZTLogin")) {
            if (auto *rename = dialog.findChild<QAction *>(QStringLiteral("mnuRenameAccount")))
                rename->trigger();
        }
        // A dialog without a btnOk child yields null here. It is then only rejected.
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("btnOk"));
        // Edit forms are pictured only: nothing of theirs is saved.
        const bool editForm = dialog.objectName() == QLatin1String("EditZTFrm")
            || dialog.objectName().startsWith(QLatin1String("frmVip"))
            || dialog.objectName().startsWith(QLatin1String("frmYD"))
            || dialog.objectName().endsWith(QLatin1String("Edit"));
        // OK is clicked only when it exists, is enabled and the dialog is not an edit form. For
        // example, frmVipEdit matches the frmVip prefix, so it is pictured and then rejected, and
        // nothing of it is stored.
        if (ok && ok->isEnabled() && !editForm)
            ok->click();
        // Anything still open at this point, such as an edit form or a dialog whose OK handler did
        // not close it, is rejected. So exec always returns with the dialog closed.
        if (dialog.isVisible())
            dialog.reject();
        // Gives Accepted only when the OK click made the dialog accept itself; otherwise it gives
        // the Rejected set at the start.
        return dialog.result();
    }

private:
    // Folder that the mapped file names are resolved against.
    QDir m_output;
    // Object name to picture file name; a dialog whose name is absent is shown and handled but not
    // pictured.
    QHash<QString, QString> m_files;
};

// A real start-up against the server, up to the main window: every window on the way pictured.
void pictureStartup(quint16 port, const QDir &output)
{
    // A throwaway home folder: the address file, the known-servers list and the System folder
    // written below all vanish with it when the function returns.
    QTemporaryDir home;
    const ClientFolder folder(home.path());
    folder.writeServerAddress(QStringLiteral("127.0.0.1:%1").arg(port));
    zq::test::knowServer(folder.knownServersPath(), port);  // a server met before: no first-use box
    QDir(home.path()).mkpath(QStringLiteral("System"));     // a workstation that has run before

    TNetCardInfo app;
    TGlobal global;
    SessionUser user;
    MessageRecorder messages;
    ScriptedFileDialogs files;
    RecordingDesktopServices desktop;
    // One entry for each start-up window expected on the way, from the server-address window to
    // the frmStart window that About opens.
    PicturingRunner windows(output,
                            {{QStringLiteral("FrmSeverAdress"), QStringLiteral("startup_server_address.png")},
                             {QStringLiteral("frmZTLogin"), QStringLiteral("startup_account_sets.png")},
                             {QStringLiteral("EditZTFrm"), QStringLiteral("startup_rename_account_set.png")},
                             {QStringLiteral("frmLogin"), QStringLiteral("startup_login.png")},
                             {QStringLiteral("frmStart"), QStringLiteral("about.png")}});
    // Declared before the environment so that the createMainWindow lambda can capture it by
    // reference. It is filled in below, before run() can call that lambda.
    std::unique_ptr<StartupSequence> startup;
    UiContext context;
    StartupEnvironment environment;
    environment.folder = folder;
    // No splash wait, so the sequence does not pause on the splash screen.
    environment.splashWaitMs = 0;
    environment.messages = &messages;
    environment.windows = &windows;
    environment.files = &files;
    environment.desktop = &desktop;
    environment.app = &app;
    environment.global = &global;
    environment.user = &user;
    environment.workstationName = [] { return QStringLiteral("CASHIER-1"); };
    // Called by the sequence in place of building a main window of its own. It pictures the splash
    // while it is still up, then shows a main window over the sequence's context and opens About.
    environment.createMainWindow = [&] {
        shoot(*startup->splash(), output.filePath(QStringLiteral("startup_splash.png")));
        // Copies the context that the sequence built for the logged-in session, so the main window
        // reads that session.
        context = startup->context();
        // The main window is local to the lambda and is destroyed when the lambda returns.
        TfrmMain window(context, desktop);
        window.show();
        settle(window);
        // The mapped file for frmStart is about.png, so the window that About opens is pictured
        // under that name when it runs through the picturing runner.
        window.command(QStringLiteral("itmAbout"))->trigger();
        return true;
    };
    startup = std::make_unique<StartupSequence>(std::move(environment));
    // Any result other than LoggedIn ends the run, because the pictures after this point assume a
    // working session.
    if (startup->run() != StartupResult::LoggedIn)
        throw std::runtime_error("the start-up did not log in");
    // Any message box requested during start-up counts as a failure, and the text of the last one
    // is reported.
    if (!messages.requests().isEmpty())
        throw std::runtime_error(("unexpected message: " + messages.last().text).toStdString());
}

// The table as the board would show it now.
TableRow tableRow(const FrontDeskContext &desk, const char *bh)
{
    // Reads the table's row as it is now. Zero or several matches for the code stop the run, so
    // callers always get exactly one table.
    const QVector<TableRow> rows = TableStates(desk).findByBh(q(bh));
    if (rows.size() != 1)
        throw std::runtime_error(std::string("no single table ") + bh);
    return rows.first();
}

// A bill opened as the opening dialog's OK does: on `bh`, with the other tables joined to it.
QString openBill(const FrontDeskContext &desk, const char *bh, const QStringList &joined = {})
{
    OpenTableOperation open(desk);
    // The operation starts from the table as the board currently sees it.
    open.begin(tableRow(desk, bh));
    for (const QString &other : joined) {
        // Each table to be joined must be found by its bh field in the operation's candidate list.
        // The row that locate finds is then joined by addCandidate.
        if (!open.candidates().locate(QStringLiteral("bh"), other))
            throw std::runtime_error(("no candidate " + other).toStdString());
        open.addCandidate();
    }
    // Only Outcome::Opened counts; any other outcome stops the run.
    if (open.confirm() != OpenTableOperation::Outcome::Opened)
        throw std::runtime_error(std::string("cannot open ") + bh);
    // The number of the new bill, which callers use to put lines on it.
    return open.billNumber();
}

// Dishes on a bill's table, by item id, quantity and price.
void addLines(zq::ClientConnection &admin, const QString &bill, const char *table,
              std::initializer_list<std::tuple<int, int, double>> lines)
{
    // One CY_KD row per tuple, each with NSL 1 and the same fixed order time. For example, {9, 2,
    // 18} is two of item 9 at 18 each.
    for (const auto &[item, quantity, price] : lines) {
        const auto reply = admin.execute(QStringLiteral("pTmp"),
                                         q("insert into CY_KD (DJBH, CTBH, RQ, HPID, SL, DJ, NSL) values (:no, :ct, "
                                           "'2026-12-16 12:05:00', :hp, :sl, :dj, 1)"),
                                         {{QStringLiteral("no"), bill},
                                          {QStringLiteral("ct"), q(table)},
                                          {QStringLiteral("hp"), item},
                                          {QStringLiteral("sl"), quantity},
                                          {QStringLiteral("dj"), price}});
        // The first failing insert throws; rows that were already inserted stay in place.
        if (!reply.ok)
            throw DataError(reply.error);
    }
}

// A dialog shown without its own event loop, pictured and closed.
void shootDialog(QDialog &dialog, const QString &path)
{
    // Shown without exec, so there is no nested event loop. The events processed inside shoot
    // paint the dialog, and reject then closes it without running any OK path.
    dialog.show();
    shoot(dialog, path);
    dialog.reject();
}

// The board over three states and a joint bill, and the front desk's dialogs over those bills.
void pictureFrontDesk(Workstation &station, zq::ClientConnection &admin, const QDir &output)
{
    const FrontDeskContext &desk = station.desk;

    // One bill over three tables, A01 with A02 and A03 joined to it. Its lines come to 32 + 36 +
    // 58 = 126 on A01 and 24 on A02.
    const QString joint = openBill(desk, "A01", {QStringLiteral("A02"), QStringLiteral("A03")});
    addLines(admin, joint, "A01", {{7, 1, 32}, {9, 2, 18}, {11, 1, 58}});
    addLines(admin, joint, "A02", {{1, 2, 12}});
    // A bill of its own on B02, with lines of 28 + 32 = 60.
    const QString single = openBill(desk, "B02");
    addLines(admin, single, "B02", {{3, 1, 28}, {5, 1, 32}});
    // A06 and C01 are given the status that the reservation code below also writes, so the board
    // shows that state beside the free tables and the tables with open bills.
    for (const char *statement : {"update CY_HouseTable set Status='预订' where BH in ('A06', 'C01')"}) {
        const auto reply = admin.execute(QStringLiteral("pTmp"), q(statement));
        if (!reply.ok)
            throw DataError(reply.error);
    }

    {
        // The board is built only after all of the above is written, so it reads every state at
        // once.
        TfrmMain window(station.context, station.desktop);
        window.show();
        settle(window);
        // Selecting A02, one of the joined tables, makes the board show it as part of A01's bill.
        window.SelectTile(window.tileByBh(q("A02")));
        shoot(window, output.filePath(QStringLiteral("board_states_joint_bill.png")));
    }
    {
        // The opening is begun but never confirmed, so A05 stays free. The dialog is pictured with
        // 4 typed in the guests box.
        OpenTableOperation open(desk);
        open.begin(tableRow(desk, "A05"));
        TFrmCustKD dialog(station.context, desk, open);
        dialog.guestsBox()->setText(QStringLiteral("4"));
        shootDialog(dialog, output.filePath(QStringLiteral("dialog_open_table.png")));
    }
    {
        TFrmCustXF dialog(station.context, desk, q("A01"), joint);
        shootDialog(dialog, output.filePath(QStringLiteral("dialog_add_consumption.png")));
    }
    {
        TFrmCustBZ dialog(q("麻婆豆腐"), q("微辣"));
        shootDialog(dialog, output.filePath(QStringLiteral("dialog_line_note.png")));
    }
    {
        // The callback answers false for any string it is given.
        TFrmCustZT dialog(q("A01"), q("58"), q("水煮鱼"), [](const QString &) { return false; });
        shootDialog(dialog, output.filePath(QStringLiteral("dialog_transfer_line.png")));
    }
    // The checkout of a table's bill for the demo member with a discount card of 8折, the member
    // picked, and what the cashier types into "宾客支付：" (nothing: the amount stays).
    auto pictureCheckout = [&](const char *table, const QString &bill, const QString &tendered, const char *file) {
        // The demo data must hold a member with card 80010002; without one, the run stops.
        const std::optional<MemberChoice> member = CheckoutOperation::findMemberByCard(station.data, q("80010002"));
        if (!member)
            throw std::runtime_error("no demo member 80010002");
        CheckoutRequest request;
        request.tableNumber = q(table);
        request.billNumber = bill;
        request.seenTable = tableRow(desk, table);
        // The chooser callback ignores the parent widget and returns the member found above, so
        // the member button picks that member without opening a list.
        TFrmCustJZ dialog(station.context, desk, request, [member](QWidget *) { return member; });
        dialog.show();
        settle(dialog);
        // The member is picked before the amount is typed, so the tendered text is entered against
        // the bill as the member choice leaves it.
        dialog.memberButton()->click();
        if (!tendered.isEmpty()) {
            // selectAll followed by keyClicks replaces the box's text the way typing does, firing
            // the same edit signals a cashier would.
            dialog.tenderedBox()->selectAll();
            QTest::keyClicks(dialog.tenderedBox(), tendered);
        }
        shootDialog(dialog, output.filePath(QString::fromLatin1(file)));
    };
    // The tendered text is empty, so the paid-amount box keeps whatever the dialog put there.
    pictureCheckout("A01", joint, QString(), "dialog_checkout_member.png");
    {
        // A bill of 128 for a member of 8折 who hands over 110: the change the cashier gives back.
        const QString bill = openBill(desk, "B03");
        // One line of item 18 at 128. At 8折 this comes to 102.4, so 110 handed over leaves 7.6 to
        // give back.
        addLines(admin, bill, "B03", {{18, 1, 128}});
        pictureCheckout("B03", bill, QStringLiteral("110"), "dialog_checkout_change.png");
    }
    {
        // The member list as the checkout's member button opens it, to pick one member.
        TfrmVip picker(station.context);
        // The same list in select mode, as the checkout uses it.
        picker.SetSelectMode(true);
        shootDialog(picker, output.filePath(QStringLiteral("member_picker.png")));
    }
    {
        TfrmVip list(station.context);
        shootDialog(list, output.filePath(QStringLiteral("member_list.png")));
        // The member form over the first member and the points setting, as the list opens them.
        PicturingRunner picturing(output,
                                  {{QStringLiteral("frmVipEdit"), QStringLiteral("member_edit.png")},
                                   {QStringLiteral("frmVipSetEdit"), QStringLiteral("member_points_setting.png")}});
        // A copy of the station's context that differs only in its window runner. The list
        // pictured above used the station's own runner; forms opened from this one go through the
        // picturing runner.
        UiContext picturingContext = station.context;
        picturingContext.windows = &picturing;
        TfrmVip shown(picturingContext);
        shown.show();
        settle(shown);
        // aModify opens the member form over the current member, and aTotal opens the points
        // setting. Both are edit forms to the runner, so neither is confirmed.
        shown.aModify()->trigger();
        shown.aTotal()->trigger();
        shown.reject();
    }
    {
        ChangeTableOperation change(desk);
        // prepare refuses a table that cannot change tables; B02 holds the single bill opened
        // above.
        if (!change.prepare(tableRow(desk, "B02")))
            throw std::runtime_error("B02 cannot change tables");
        TFrmCustGH dialog(desk, change);
        // The target B05 is typed in but never confirmed.
        dialog.targetBox()->setText(q("B05"));
        shootDialog(dialog, output.filePath(QStringLiteral("dialog_change_table.png")));
    }
    {
        MergeBillOperation merge(desk);
        // The merge needs a prepared table, a begun operation and at least one candidate;
        // otherwise setTicked(0) would have no row to tick.
        if (!merge.prepare(tableRow(desk, "B02")) || !merge.begin() || merge.candidates().isEmpty())
            throw std::runtime_error("B02 has nothing to merge into");
        // Ticks the first candidate so that the picture shows a choice already made.
        merge.setTicked(0, true);
        TFrmCustHB dialog(desk, merge);
        shootDialog(dialog, output.filePath(QStringLiteral("dialog_merge_bills.png")));
    }
    {
        TakeawayOperation takeaway(desk);
        // begin creates the takeaway bill. The add-consumption dialog is reused for it, with the
        // takeaway's own table number.
        takeaway.begin();
        TFrmCustXF dialog(station.context, desk, TakeawayOperation::tableNumber(), takeaway.billNumber());
        shootDialog(dialog, output.filePath(QStringLiteral("dialog_takeaway.png")));
    }
    {
        // C03 is given the reserved status, and a reservation row with ID 1 is written for it with
        // an amount of 200, so the list has one entry.
        for (const char *statement :
             {"update CY_HouseTable set Status='预订' where BH = 'C03'",
              "insert into CY_YD (ID, F_Name, F_Phone, F_HouseName, F_HouseTableName, F_YDDate, F_YDTime, F_DDDate, "
              "F_DDTime, F_JE, F_BZ, S1) values (1, '周先生', '13700000000', '雅座', 'C03', '2026-12-16', "
              "'2026-12-16 10:12:00', '2026-12-24', '2026-12-24 18:30:00', 200, '靠窗', '预订')"}) {
            const auto reply = admin.execute(QStringLiteral("pTmp"), q(statement));
            if (!reply.ok)
                throw DataError(reply.error);
        }
        TfrmYD list(station.context, desk, {});
        shootDialog(list, output.filePath(QStringLiteral("reservation_list.png")));
        // A new reservation's form, as "宾客预定" opens it (pictured only: nothing is saved).
        PicturingRunner picturing(output, {{QStringLiteral("frmYDEdit"), QStringLiteral("reservation_edit.png")}});
        UiContext picturingContext = station.context;
        picturingContext.windows = &picturing;
        TfrmYD shown(picturingContext, desk, {});
        shown.show();
        settle(shown);
        // aNew opens the frmYDEdit form. Names starting with frmYD count as edit forms, so the
        // form is pictured and then rejected.
        shown.aNew()->trigger();
        shown.reject();
    }
}

// The master-data windows over the demo account set: rooms and tables, the item list and form,
// the item types, the code lists and a dish import's preview. Their own messages (the re-login
// note of the rooms setup) go to a recorder of their own.
void pictureMasterData(Workstation &station, const QDir &output)
{
    // A recorder of its own, so that messages from these windows don't reach station.messages,
    // which main requires to be empty at the end.
    MessageRecorder messages;
    UiContext context = station.context;
    context.messages = &messages;
    PicturingRunner picturing(output,
                              {{QStringLiteral("frmHouseEdit"), QStringLiteral("room_edit.png")},
                               {QStringLiteral("frmHouseTableEdit"), QStringLiteral("table_edit.png")},
                               {QStringLiteral("frmItemEdit"), QStringLiteral("item_edit.png")},
                               {QStringLiteral("frmItemTypeEdit"), QStringLiteral("item_type_dialog.png")}});
    // A second context whose runner pictures the edit dialogs; the item-types window and the code
    // lists below use the plain one.
    UiContext picturingContext = context;
    picturingContext.windows = &picturing;
    {
        TFrmFangTaiSet setup(picturingContext);
        setup.show();
        settle(setup);
        shoot(setup, output.filePath(QStringLiteral("rooms_tables_setup.png")));
        // The room form opens over the current room. first() then moves the table rows to their
        // first record, so that the table form opens over the first table.
        setup.editRoomButton()->click();
        station.data.CY_HouseTable().first();
        setup.editTableButton()->click();
        setup.reject();
    }
    {
        TfrmHp list(picturingContext);
        list.show();
        settle(list);
        shoot(list, output.filePath(QStringLiteral("item_list.png")));
        list.aModify()->trigger();
        // The node keyed "2" is selected before renaming, so that the item-type dialog opens over
        // that type.
        list.tree()->selectNode(list.tree()->nodes().find(QStringLiteral("2")));
        list.aRenameType()->trigger();
        list.reject();
    }
    {
        // This window uses the context without the picturing runner, so the dialog that aEdit
        // opens is not mapped to a picture of its own here.
        TItemTypeFrm types(context);
        types.show();
        settle(types);
        types.tree()->selectNode(types.tree()->nodes().find(QStringLiteral("2")));
        types.aEdit()->trigger();
        shoot(types, output.filePath(QStringLiteral("item_types.png")));
        types.reject();
    }
    {
        TPub_ProjectFrm lists(context);
        lists.show();
        settle(lists);
        // Scans every row for the TypeName 计量单位 and selects the tree node keyed by that row's
        // ItemType. If several rows match, the last one stays selected; if none does, the tree
        // keeps its first selection.
        for (int row = 0; row < lists.DataSet()->recordCount(); ++row) {
            const QVariant name =
                lists.DataSet()->valueAt(row, lists.DataSet()->fieldIndex(QStringLiteral("TypeName")));
            if (name.toString() == q("计量单位")) {
                const QVariant key =
                    lists.DataSet()->valueAt(row, lists.DataSet()->fieldIndex(QStringLiteral("ItemType")));
                lists.tree()->selectNode(lists.tree()->nodes().find(key.toString()));
            }
        }
        shoot(lists, output.filePath(QStringLiteral("code_lists.png")));
        lists.reject();
    }
    {
        DishImport import(station.data, messages);
        // A header row and five data rows. Only 0203 fills the specification and mnemonic columns;
        // the other rows leave them empty.
        const DishImportPreview preview =
            import.preview(QByteArray("货品编号,货品名称,货品规格,计量单位,货品类别,采购价格,销售价格,助记码\n"
                                      "0201,干煸四季豆,,份,热菜,8,22,\n"
                                      "0202,酸辣土豆丝,,份,热菜,4,15,\n"
                                      "0203,鲜榨橙汁,扎,杯,酒水,10,38,XZCZ\n"
                                      "0204,铁板牛肉,,份,铁板,20,58,\n"
                                      "0205,米饭,,碗,主食,0.5,2,\n"));
        // The dialog only shows the preview; nothing is imported.
        TfrmDishImport dialog(context, preview);
        shootDialog(dialog, output.filePath(QStringLiteral("dish_import_preview.png")));
    }
}

// The administration windows: account sets, users, rights, password, settings.
void pictureAdministration(Workstation &station, zq::ClientConnection &admin, const QDir &output)
{
    // A second account set, 002, so the manager lists more than the demo set. A failed call
    // throws.
    const auto made =
        admin.call(QStringLiteral("CreateAccountSet"), {QStringLiteral("002"), q("分店"), q("老王饭庄分店")});
    if (!made.ok)
        throw DataError(made.error);
    {
        TfrmZTManager manager(station.context);
        shootDialog(manager, output.filePath(QStringLiteral("admin_account_sets.png")));
    }
    {
        // The fields are filled but the dialog is rejected, so 003 is never created.
        TNewZTFrm dialog(station.messages);
        dialog.codeBox()->setText(QStringLiteral("003"));
        dialog.nameBox()->setText(q("三号店"));
        dialog.companyBox()->setText(q("老王饭庄三号店"));
        shootDialog(dialog, output.filePath(QStringLiteral("admin_new_account_set.png")));
    }
    {
        TfrmSysUser list(station.context);
        shootDialog(list, output.filePath(QStringLiteral("admin_users.png")));
        PicturingRunner picturing(output, {{QStringLiteral("frmSysUserEdit"), QStringLiteral("admin_user_edit.png")}});
        UiContext picturingContext = station.context;
        picturingContext.windows = &picturing;
        TfrmSysUser shown(picturingContext);
        shown.show();
        settle(shown);
        // User 001 is the one that main inserted. locate makes that user current so that aModify
        // edits it; if the user is missing, the run stops.
        if (!shown.DataSet()->locate(QStringLiteral("uCode"), QStringLiteral("001")))
            throw std::runtime_error("no user 001");
        shown.aModify()->trigger();
        shown.reject();
    }
    {
        TfrmSysPassword dialog(station.context);
        shootDialog(dialog, output.filePath(QStringLiteral("admin_change_password.png")));
    }
    {
        PicturingRunner picturing(output,
                                  {{QStringLiteral("frmUserGroupEdit"), QStringLiteral("admin_user_group.png")}});
        UiContext picturingContext = station.context;
        picturingContext.windows = &picturing;
        TfrmPopedom window(picturingContext);
        window.show();
        settle(window);
        // 用户管理 granted, and the purchase receipts with their operations on show.
        window.functionItem(QStringLiteral("0101"))->setCheckState(0, Qt::Checked);
        window.functionTree()->setCurrentItem(window.functionItem(QStringLiteral("0201")));
        window.functionItem(QStringLiteral("0201"))->setCheckState(0, Qt::Checked);
        // Opening a branch closes the others: the selected node's branch is the one open.
        window.functionItem(QStringLiteral("02"))->setExpanded(true);
        // Every node of the operation tree is expanded, so the operations of the selected function
        // are in view.
        window.operationTree()->expandAll();
        shoot(window, output.filePath(QStringLiteral("admin_rights.png")));
        // Opens frmUserGroupEdit, which is pictured as admin_user_group.png and then rejected as
        // an edit form.
        window.aModifyGroup()->trigger();
        window.reject();
    }
    {
        // A throwaway client folder for the settings form.
        QTemporaryDir home;
        TSystemSetFrm form(station.context, ClientFolder(home.path()));
        form.show();
        // Four names in page order, one for each page index 0 to 3 of the loop.
        const char *pages[] = {"admin_settings_basic.png", "admin_settings_documents.png", "admin_settings_print.png",
                               "admin_settings_attributes.png"};
        for (int page = 0; page < 4; ++page) {
            // The page is switched before shoot, whose settling lets the new page paint.
            form.pageControl()->setCurrentIndex(page);
            shoot(form, output.filePath(QString::fromLatin1(pages[page])));
        }
        form.reject();
    }
    {
        TfrmPrintModal list(station.context);
        shootDialog(list, output.filePath(QStringLiteral("admin_print_templates.png")));
    }
}

// The business queries over a month of bills: every outcome, members, a dish at two prices, a
// bill on credit settled later; each window after "统计", with its chart where it has one.
void pictureQueries(Workstation &station, zq::ClientConnection &admin, const QDir &output)
{
    auto run = [&admin](const QString &statement, const QVariantMap &params) {
        const auto reply = admin.execute(QStringLiteral("pTmp"), statement, params);
        if (!reply.ok)
            throw DataError(reply.error);
    };
    // Indexed by serial % 6: four settled bills, one free bill and one bill on credit in each run
    // of six.
    const char *outcomes[] = {"已结账单", "已结账单", "已结账单", "免费账单", "已结账单", "挂账账单"};
    // Indexed by serial % 7. Entries 0, 2 and 4 are plain guests; entries 1, 3, 5 and 6 are
    // members.
    const char *members[] = {"普通宾客", "张伟", "普通宾客", "王芳", "普通宾客", "李娜", "刘洋"};
    // Each row holds an item id, a quantity and a price.
    const int dishes[][3] = {{7, 2, 32}, {13, 1, 38}, {23, 6, 2}, {18, 1, 128}, {28, 4, 8}, {11, 1, 58}, {20, 2, 18}};
    int serial = 0;
    // Day d gets 2 + d % 3 bills, that is 3, 4 and 2 in turn. Over 20 days this makes 61 bills, so
    // the serial never needs more than two digits.
    for (int day = 1; day <= 20; ++day) {
        for (int b = 0; b < 2 + day % 3; ++b) {
            const QString bill = QStringLiteral("CY20260300%1").arg(++serial, 2, 10, QChar('0'));
            // Tables run from A01 to A12; for example, serial 13 gives 1 + 13 % 12 = 2, which is
            // A02.
            const QString table = QStringLiteral("A%1").arg(1 + serial % 12, 2, 10, QChar('0'));
            // Bill b of a day is placed at 11:30, 14:30 or 17:30.
            const QString at = QStringLiteral("2026-03-%1 %2:30:00").arg(day, 2, 10, QChar('0')).arg(11 + b * 3);
            double total = 0;
            for (int d = 0; d < 3; ++d) {
                // The dishes are taken at indexes serial, serial + 2 and serial + 4, all mod 7.
                // For serial 1 these are indexes 1, 3 and 5, which come to 38 + 128 + 58 = 224.
                const int *dish = dishes[(serial + d * 2) % 7];
                total += dish[1] * dish[2];
                run(q("insert into CY_KD (DJBH, CTBH, RQ, HPID, SL, DJ, NSL) values (:no, :ct, :rq, :hp, :sl, :dj, 1)"),
                    {{q("no"), bill},
                     {q("ct"), table},
                     {q("rq"), at},
                     {q("hp"), dish[0]},
                     {q("sl"), dish[1]},
                     {q("dj"), dish[2]}});
            }
            // An extra line of item 23 at 3 instead of 2 on every ninth bill. It is not added to
            // total.
            if (serial % 9 == 0)  // the big rice bowl at its old price
                run(q("insert into CY_KD (DJBH, CTBH, RQ, HPID, SL, DJ, NSL) values (:no, :ct, :rq, 23, 4, 3, 1)"),
                    {{q("no"), bill}, {q("ct"), table}, {q("rq"), at}});
            const QString outcome = q(outcomes[serial % 6]);
            const QString member = q(members[serial % 7]);
            // Member index 1 pays 0.9 of the bill and member index 3 pays 0.8; everyone else pays
            // in full.
            const double ratio = member == q("张伟") ? 0.9 : member == q("王芳") ? 0.8 : 1.0;
            // Only settled bills collect money; free bills and bills on credit collect 0. For
            // serial 1 the amount is 224 × 0.9 = 201.6.
            const double collected = outcome == q("已结账单") ? total * ratio : 0;
            // Some bills on credit were settled three days later.
            const QString settled = outcome == q("挂账账单") && (serial / 6) % 2 == 0
                ? QStringLiteral("2026-03-%1 10:00:00").arg(day + 3, 2, 10, QChar('0'))
                : QString();
            // A credit bill settled later is stored as settled, with total × ratio collected and
            // its settle time in S2. Every other bill keeps its outcome and has a null S2.
            run(q("insert into CY_KDZB (DJBH, RQ, CTBH, BKSL, ZK, JE, YSJE, JSR, BZ, Status, VIPName, S2) "
                  "values (:no, :rq, :ct, 4, :zk, :je, :ysje, '系统管理员', '', :status, :vip, :s2)"),
                {{q("no"), bill},
                 {q("rq"), at},
                 {q("ct"), table},
                 {q("zk"), ratio},
                 {q("je"), total},
                 {q("ysje"), settled.isEmpty() ? collected : total * ratio},
                 {q("status"), settled.isEmpty() ? outcome : q("已结账单")},
                 {q("vip"), member},
                 {q("s2"), settled.isEmpty() ? QVariant() : QVariant(settled)}});
        }
    }
    // The session's main client size is set to the main window's designed size before the report
    // windows are built.
    station.app.MainClientWidth = TfrmMain::kDesignedClientWidth;
    station.app.MainClientHeight = TfrmMain::kDesignedClientHeight;
    auto search = [](TFrmRptModal &window) {
        // Today is pinned to a fixed day at the end of the month the bills were written in, so the
        // pictures don't depend on the day of the run.
        window.setToday([] { return QDate(2026, 3, 31); });
        window.show();
        settle(window);
        // aSearch is the "统计" action, which runs the query over the window's range.
        window.aSearch()->trigger();
    };
    {
        TFrmRptXS_Day daily(station.context);
        search(daily);
        shoot(daily, output.filePath(QStringLiteral("report_daily_business.png")));
        daily.reject();
    }
    {
        TFrmRptXS_JZD bills(station.context);
        search(bills);
        // The lines of bill 1 are shown and grid row 1 is selected, so the picture holds both the
        // bill list and its lines.
        bills.showBillLines(1);
        bills.grid()->view()->selectRow(1);
        shoot(bills, output.filePath(QStringLiteral("report_settled_bills.png")));
        bills.reject();
    }
    {
        TFrmRptXS_CPPH ranking(station.context);
        search(ranking);
        shoot(ranking, output.filePath(QStringLiteral("report_dish_ranking.png")));
        // A second picture after grouping by column 0.
        ranking.groupBy(0);
        shoot(ranking, output.filePath(QStringLiteral("report_dish_ranking_grouped.png")));
        ranking.reject();
    }
    {
        // The credit window's checkout callback answers false for any request.
        TFrmRptXS_GZJS credit(station.context, [](const CheckoutRequest &) { return false; });
        search(credit);
        shoot(credit, output.filePath(QStringLiteral("report_credit_settlement.png")));
        credit.reject();
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // Called before any connection is made, so that neither the fixture server nor the
    // workstations raise a first-use prompt.
    zq::test::trustEveryServer();
    applyClientStyle();
    const QStringList arguments = QApplication::arguments();
    // Exactly one argument, the output folder. Usage errors exit with 2; every other failure exits
    // with 1.
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: zq_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir output(arguments.at(1));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(output.path())) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(output.path()));
        return 1;
    }

    zq::test::ServerFixture server({.demoData = true});
    if (!server.ok()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.error()));
        return 1;
    }
    try {
        // A waiter whose group has no rights rows, beside the administrator.
        auto admin = server.connectLoggedIn();
        // Group ID 2 and user 001, whose gID '(2)' points to that group. With no rights rows
        // behind it, the waiter's File menu shows what a user without rights sees.
        for (const char *statement :
             {"insert into AppUserGroup (ID, gName, bmid) values (2, '服务组', 1)",
              "insert into AppUser (ID, uCode, uName, gID, gName) values (2, '001', '服务员', '(2)', '服务组')"}) {
            const auto reply = admin->execute(QStringLiteral("pTmp"), q(statement));
            if (!reply.ok)
                throw DataError(reply.error);
        }

        // The start-up runs first, in its own temporary home, separate from the workstations
        // below.
        pictureStartup(server.port(), output);

        // Each picture on a window of its own, so that one menu's closing does not disturb the next.
        Workstation sys(server.port(), QStringLiteral("CASHIER-1"));
        // The second workstation logs in as user 001.
        Workstation waiter(server.port(), QStringLiteral("CASHIER-2"), QStringLiteral("001"));
        {
            TfrmMain window(sys.context, sys.desktop);
            window.show();
            shoot(window, output.filePath(QStringLiteral("main_window.png")));
        }
        // A shot names the workstation whose session builds the window, a pointer to the TfrmMain
        // getter of the menu to open, and the file to write.
        struct MenuShot {
            Workstation *station;
            QMenu *(TfrmMain::*menu)() const;
            const char *file;
        };
        const MenuShot menuShots[] = {
            {&sys, &TfrmMain::fileMenu, "main_window_file_menu_sys.png"},
            {&waiter, &TfrmMain::fileMenu, "main_window_file_menu_no_rights.png"},
            {&sys, &TfrmMain::guestMenu, "main_window_guest_menu.png"},
            {&sys, &TfrmMain::queryMenu, "main_window_query_menu.png"},
            {&sys, &TfrmMain::helpMenu, "main_window_help_menu.png"},
        };
        for (const MenuShot &shot : menuShots) {
            TfrmMain window(shot.station->context, shot.station->desktop);
            window.show();
            // .* calls the menu getter on this particular window.
            shootWithMenu(window, *(window.*shot.menu)(), output.filePath(QString::fromLatin1(shot.file)));
        }
        // The sections share the server's data, so each one also sees the rows written by the
        // sections before it.
        pictureFrontDesk(sys, *admin, output);
        pictureMasterData(sys, output);
        pictureAdministration(sys, *admin, output);
        pictureQueries(sys, *admin, output);
        // Every message box raised for the station's session counts as a failure; the last one is
        // reported.
        if (!sys.messages.requests().isEmpty())
            throw std::runtime_error(("unexpected message: " + sys.messages.last().text).toStdString());
    } catch (const DataError &error) {
        // DataError is caught before std::exception and reported through message().
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
