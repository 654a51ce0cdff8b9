#pragma once
// TData, the client's data module: its one gateway to the server. It owns the connection `cn`
// to the main module ("Lmrs.datas"), the second connection `CnBb` ("Lmrs.DatasBb", connected
// only when asked), the shared client datasets that windows open, filter, edit and apply in
// place (one per server provider the client uses, named after the provider without its "p"),
// the pool of scratch datasets of the shared services, the Messages object through which the
// services speak to the user, and the reconciler that handles rows an apply could not write.
//
//   TData data;                                  // nothing connected, every dataset closed
//   data.setHost(QStringLiteral("10.0.0.5:211"));
//   data.connect();                              // throws DataError when the server is not there
//   data.ConnectAct(QString(), QStringLiteral("001"));
//   data.Login(QStringLiteral("SYS"), QString());
//   reloadDataSet(data.CY_KD(), QStringLiteral("select * from CY_KD where DJBH = :no"), ...);
//
// Nothing here is process-wide: several modules may live in one process (tests and load
// generators play many workstations at once), each used by one thread.
#include "client/data/client_dataset.h"

#include "common/server_trust.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace zq {
class ClientConnection;
}

namespace zq::client {

class Messages;

// Decides what happens to one row that the server refused during an apply of a dataset that
// reconciles (CY_HouseTable, CY_KDZB, CY_KD, CY_YD). The program gives the module its update-
// error dialog; without one, failed rows stay in the change log (Skip).
class Reconciler {
public:
    virtual ~Reconciler() = default;
    virtual ReconcileAction reconcile(ClientDataSet &dataSet, ReconcileError &error) = 0;
};

// What Login answered.
struct LoginResult {
    enum class Outcome { Ok, UnknownCode, WrongPassword };
    Outcome outcome = Outcome::UnknownCode;
    qint64 userId = 0;  // the user's values only with Ok
    QString userCode;
    QString userName;
    QString groupIds;  // gID, e.g. "(1,2)"
    bool ok() const { return outcome == Outcome::Ok; }
};

// The display text of an item property ("货品属性", Hphsff.LB and HpHelp.HPSXID): 1 "库存商品",
// 2 "服务/劳务", 3 "其它收入", 4 "其它支出", 5 "折扣", anything else "".
QString itemPropertyText(const QVariant &value);

class TData;

// One scratch dataset of a data module's pool, held by one user at a time: while the lease lives
// no other borrower gets it, open or closed, prepared or not; when the lease ends (or is moved
// over) the dataset goes back reset, as ClientDataSet::reset() leaves it with the pool's packet
// size and number format, so the next borrower never sees this one's statement, parameters,
// filter or events.
//
//   ScratchLease rows = data.borrowScratch();
//   reloadDataSet(*rows, QStringLiteral("select MC from CY_House"));
//   for (rows->first(); !rows->eof(); rows->next()) ...
class ScratchLease {
public:
    ScratchLease(ScratchLease &&other) noexcept;
    ScratchLease &operator=(ScratchLease &&other) noexcept;
    ScratchLease(const ScratchLease &) = delete;
    ScratchLease &operator=(const ScratchLease &) = delete;
    ~ScratchLease();

    ClientDataSet &operator*() const { return *m_dataSet; }
    ClientDataSet *operator->() const { return m_dataSet; }
    ClientDataSet &get() const { return *m_dataSet; }
    // Gives the dataset back now; the lease holds nothing afterwards.
    void giveBack();

private:
    friend class TData;
    ScratchLease(TData *data, ClientDataSet *dataSet) : m_data(data), m_dataSet(dataSet) {}
    TData *m_data = nullptr;
    ClientDataSet *m_dataSet = nullptr;
};

class BoardWatch;

class TData {
public:
    static constexpr quint16 kDefaultPort = 211;
    static constexpr int kDefaultConnectTimeoutMs = 15000;

    TData();
    ~TData();
    TData(const TData &) = delete;
    TData &operator=(const TData &) = delete;

    // ---- the server

    // Where the server is: a host name or address, optionally with ":port" ("[IPv6]:port");
    // without a port, port() is used. Default "127.0.0.1" and 211.
    QString host() const;
    void setHost(const QString &host);
    quint16 port() const;
    void setPort(quint16 port);

    // Connects `cn` (the main module). Throws DataError with the transport's message when the
    // address is not valid or the server does not answer within the timeout.
    void connect(int timeoutMs = kDefaultConnectTimeoutMs);
    // Connects `CnBb` (the second module) with the same address rules; nothing else does.
    void connectBb(int timeoutMs = kDefaultConnectTimeoutMs);
    bool connected() const;
    // How long a request keeps trying to connect again after the connection was lost (each
    // attempt opens, binds the account set and resumes the login); default 15 s. Taken by the
    // next connect().
    void setReconnectWindow(int ms);
    // How connections reach the server: plain TCP instead of TLS (only where the server allows
    // it), and the check of the server's certificate (common/server_trust.h); both apply from
    // the next connect on. Without a check the connections use the process's default.
    void setPlainConnection(bool plain);
    void setServerTrust(zq::TrustCheck check);
    // The board's watch (client/data/board_watch.h) for the current login, already trying to
    // connect; null, with the reason, before a login.
    std::unique_ptr<BoardWatch> watchBoard(QString *error = nullptr);
    // Disconnects both connections; the server frees its instances. Datasets keep their rows.
    void disconnect();

    zq::ClientConnection &cn();
    zq::ClientConnection &CnBb();

    // The methods of the main module. Each throws DataError with the server's message when the
    // call fails (and the transport's when the connection is gone).
    int ConnectAct(const QString &serverName, const QString &databaseName, const QString &user = {},
                   const QString &password = {});
    QString GetServerDate();      // "YYYY-MM-DD"
    QString GetServerDateTime();  // "YYYY-MM-DD HH:MM:SS"
    int GetAccounts();            // 0 when the registry lists an account set, -1 otherwise
    LoginResult Login(const QString &userCode, const QString &password);
    [[nodiscard]] bool ChangePassword(const QString &oldPassword, const QString &newPassword);  // false: old one wrong
    void SetPassword(qint64 userId, const QString &newPassword);
    QStringList GetTableNames();
    void SetFilter(const QString &dataSetName, const QString &expression);
    int CompactDatabase();
    // Any method by name, late-bound.
    QVariant call(const QString &method, const QVariantList &args = {});

    // ---- datasets

    // The module's dataset of that name (names compare without regard to case), created on first
    // use: bound to `cn` and to the provider "p" + name (or the provider the module assigns it),
    // fetching 50 rows a packet unless the module says otherwise, numbers shown as "#,0.##".
    ClientDataSet &dataSet(const QString &name);
    // The provider a dataset of that name is bound to ("pCY_KD"; "pHp" for "HpHelp").
    static QString providerFor(const QString &dataSetName);
    // Rows per packet of a dataset of that name (50, -1 all, 5 for Hpkc and Hpsj).
    static int packetRecordsFor(const QString &dataSetName);

    // The catering datasets.
    ClientDataSet &Tmp();  // free-command (pTmp), all rows per fetch; executes statements
    ClientDataSet &Tmpf();
    ClientDataSet &Tmpl();
    ClientDataSet &cdsPub();
    ClientDataSet &cdsQryPub();
    ClientDataSet &cdsLookUp();
    ClientDataSet &AccountTemp();
    ClientDataSet &AppUser();
    ClientDataSet &AppUserGroup();
    ClientDataSet &CompanyInfo();
    ClientDataSet &TableColumns();
    ClientDataSet &Pub_PrintModal();
    ClientDataSet &CY_House();
    ClientDataSet &CY_HouseTable();
    ClientDataSet &CY_KDZB();
    ClientDataSet &CY_KD();  // calculated cJE = DJ × SL × NSL; a new line starts with NSL 1
    ClientDataSet &CY_YD();
    ClientDataSet &VIP();
    ClientDataSet &VipSet();
    ClientDataSet &Hp();
    ClientDataSet &HpHelp();  // items for lookups; HPSXID shows its property's name
    ClientDataSet &Hphsff();  // LB shows its property's name
    ClientDataSet &HPHSFS();
    ClientDataSet &Hp_Pict();
    ClientDataSet &Bm();
    ClientDataSet &Dq();
    ClientDataSet &Ck();

    // A scratch dataset of the pool ("TMP0", "TMP1", ...), lent until the lease ends: one no
    // other lease holds, or a new one bound like Tmp. The pool lives as long as the module; every
    // lease must end before it.
    [[nodiscard]] ScratchLease borrowScratch();
    int scratchPoolSize() const;

    // ---- what the services and windows need besides data

    // The Messages object boxes go through. Until the program gives one, messages are recorded
    // by the module and shown to nobody (headless tools).
    Messages &messages();
    void setMessages(Messages *messages);  // not owned; null goes back to recording

    Reconciler *reconciler() const;
    void setReconciler(Reconciler *reconciler);  // not owned; null: failed rows are skipped

private:
    friend class ScratchLease;
    void giveBackScratch(ClientDataSet *dataSet) noexcept;

    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace zq::client
