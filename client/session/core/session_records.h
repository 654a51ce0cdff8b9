#pragma once
// The program-wide records of one client session: the product's identity, the application record
// (server address, chosen account set, the main window's geometry) and the logged-in user.
//
// None of them is a process global. The program owns one of each and hands them to its windows
// (through the UI context); tests may build several independent sessions in one process.
#include <QSize>
#include <QString>
#include <QtGlobal>

namespace zq::client {

// The product's identity; the same for every run of this program.
struct TVersionInfo {
    QString Title = QStringLiteral("Korvel餐饮管理系统");
    QString Version = QStringLiteral("V1.6");
    QString HomePage = QStringLiteral("https://korvel.example.com/");

    // Caption of the account-set chooser and of the main window: no blank between the two.
    QString FullTitle() const { return Title + Version; }
    QString ProductKey() const { return QStringLiteral("Software\\zeze") + Version; }
    // How the server's version table names this product: the key after "Software\".
    QString ProductName() const { return QStringLiteral("zeze") + Version; }
};

// The main window's client area as recorded when it is created: height − 50 and width − 20 of
// a 1024 × 768 window. Used while nothing has been recorded yet (before the main window exists,
// or in tests without one), so that no window ends up with a zero size.
inline constexpr int kDefaultMainClientHeight = 718;
inline constexpr int kDefaultMainClientWidth = 1004;

class TNetCardInfo {
public:
    TVersionInfo VersionInfo;

    // Set by the main window when it is created (top + 15, left, client height − 50, client
    // width − 20); 0 until then.
    qint32 MainTop = 0;
    qint32 MainLeft = 0;
    qint32 MainClientHeight = 0;
    qint32 MainClientWidth = 0;

    QString ServerAddress;  // as confirmed in the server-address window, trimmed
    QString AccountNo;      // the chosen account set, passed to ConnectAct
    QString AccountName;    // shown in the main window's status bar

    // MainClientHeight × MainClientWidth, each replaced by its default while it is not positive.
    QSize mainClientSize() const;
    // A window sized from the main client area: height − height div heightDivisor, width − width
    // div widthDivisor (integer division, as the windows of the program size themselves).
    QSize windowSizeFromMainClient(int heightDivisor, int widthDivisor) const;
    // List windows: two thirds of the main client area each way (height − height div 3, width −
    // width div 3).
    QSize listWindowSize() const { return windowSizeFromMainClient(3, 3); }
};

// The logged-in user and this workstation, set once by a successful login.
struct SessionUser {
    qint32 CurrentUserID = 0;   // AppUser.ID
    QString CurrentUserCode;    // AppUser.uCode
    QString CurrentUserName;    // AppUser.uName: the operator written into bills
    QString CurrentUserGroups;  // AppUser.gID, "(1,3)"
    QString WorkstationName;    // this computer's network name

    // "SYS" in any case is the administrator, for whom no right is checked.
    bool isAdministrator() const;
};

// The administrator's code compared the way every rights check and the server compare it: "SYS"
// in ASCII letters of any case (zq::isAdministratorCode).
bool isAdministratorCode(const QString &userCode);

}  // namespace zq::client
