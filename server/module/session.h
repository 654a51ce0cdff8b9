#pragma once
// One client connection's session with the data: the instance of the module the client named
// ("Lmrs.datas" -> TDatas, "Lmrs.DatasBb" -> TDatasBb). It owns its registry connection
// (conAccounts) and its account-set connection (Cn), opened on first use; binds with
// ConnectAct; checks the login rules; serves the methods and the providers. Used by one thread
// at a time (the connection's thread).
#include "common/packets.h"
#include "server/providers/engine.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace zq::module {

class EventQueue;

struct ServerSettings {
    QString dataDir;                        // holds ZqSys.db, ZqData.db and one folder per account set
    QString databasePassword = "qepworux";  // kept for a server database; SQLite files rely on permissions
    QString synchronous = "FULL";
    int statementTimeLimitMs = 30000;
    int slowStatementMs = 1000;             // statements this slow or slower are logged; negative: none
    unsigned long long argonOpsLimit = 2;   // crypto_pwhash_OPSLIMIT_INTERACTIVE
    size_t argonMemLimit = 64u << 20;       // crypto_pwhash_MEMLIMIT_INTERACTIVE
    int concurrentHashes = 2;               // hashes run before login: at most this many at once
    qint64 resumeTokenSeconds = 12 * 3600;  // how long a login may be resumed after a lost connection
    // A query read in packets keeps its snapshot while it waits for its next packet at most this
    // long, and at most openQueryLifeMs in all; then its rest is read into memory.
    int openQueryIdleMs = 30'000;
    int openQueryLifeMs = 120'000;
};

// What every session of one server shares: the settings (read-only once serving), the files
// open by which session, the per-file write queues, the hashing semaphore.
class ServerState {
public:
    explicit ServerState(ServerSettings settings);
    ~ServerState();
    ServerState(const ServerState &) = delete;
    ServerState &operator=(const ServerState &) = delete;
    const ServerSettings &settings() const;
    int sessionCount() const;  // live sessions, for socket-activated shutdown

    // Test hook: called inside every write unit (and every write sent with an id) after its
    // writes and its kept outcome, just before the commit, while the file's write turn is held.
    // Tests hold one workstation there to order it against another. Null: none.
    void setBeforeCommitHookForTesting(std::function<void(const QString &wid)> hook);

    struct Impl;
    Impl &impl();

private:
    std::unique_ptr<Impl> impl_;
};

// Refusals a client may see, besides the engine's and the providers' own messages.
namespace messages {
inline constexpr char kLoginRequired[] = "请先登录";                    // anything but the pre-login requests
inline constexpr char kNotBound[] = "尚未连接帐套";                     // a data request before ConnectAct
inline constexpr char kAccountRightRequired[] = "没有帐套管理的权限";   // registry writes beyond a rename
inline constexpr char kSysOnly[] = "只有SYS可以设置用户的密码";         // SetPassword by another user
inline constexpr char kFileInUse[] = "帐套正被其他连接使用，不能压缩";  // CompactDatabase while others hold it
}  // namespace messages

struct UnitOutcome {
    bool ok = true;  // false: the unit could not run (bad request, a statement failed); nothing written
    QString error;
    zq::UnitResult result;
};

struct CallOutcome {
    bool ok = true;
    QString error;
    QVariant value;  // the method's Value; QVariantMap for Login
};

// Methods by module. TDatas: SetFilter, GetAccounts, ConnectAct, GetServerDate,
// GetServerDateTime, GetTableNames, CompactDatabase, Login, ChangePassword, SetPassword,
// NextBillNo, CreateAccountSet, DeleteAccountSet (account_sets.h).
// TDatasBb: SetFilter, and ConnectAct and Login to bind and log in its own account set.
//
// Before Login succeeds a session may only: call GetAccounts, ConnectAct, GetServerDate,
// GetServerDateTime, Login; read the registry through dspAccounts and pAccountTemp (fetch,
// fetchBlob for the upgrade download; execute only statements that read); rename account sets through dspAccounts (a
// change packet modifying AccountName only); read ID, uCode and uName of AppUser through pTmp.
// Everything else fails with messages::kLoginRequired. After login, registry writes other than that rename need the
// user "SYS" or a group granted mnuAcount (Sys_GroupFuncRight.ObjectName for a group of the
// user's gID, or AppGroupMenu.mName for one of its group names), read at login.
//
// AppUser.uPassword never leaves the server: every read of it on a client's connection yields
// NULL, an UPDATE naming it is refused, an INSERT giving it a value fails. Only the password
// methods below read and write it.
//
// CompactDatabase fails with messages::kFileInUse, touching nothing, while another session
// holds the file; otherwise it closes this session's queries and connection and replaces the
// file by a compacted copy. The next request reopens it; SetFilter's filters stay.
//
// Login(code, password) -> {result: "ok"|"unknownCode"|"wrongPassword", ID, uCode, uName, gID,
// token} (the user's values only with "ok"); a failed Login ends an earlier login of the session.
// `token` resumes the login on a new connection after a lost one: Resume(token) -> the same map
// with result "ok", or {result: "unknownToken"} once it expired (ServerSettings) or was never
// issued. Only a hash of the token is stored.
// ChangePassword(old, new) -> {result: "ok"|"wrongPassword"}. SetPassword(userID, new) ->
// {result: "ok"}, only for "SYS"; an unknown userID fails the call.
class Session {
public:
    // Null (with `error`) for an unknown module name.
    static std::unique_ptr<Session> create(ServerState &state, const QString &moduleName, QString *error);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    CallOutcome call(const QString &method, const QVariantList &args);
    zq::providers::FetchOutcome fetch(const QString &provider, const QString &statement,
                                      const zq::db::Parameters &params, int rowCount);
    zq::providers::FetchOutcome fetchMore(qint64 cursor, int rowCount);
    void closeCursor(qint64 cursor);
    // Open queries that reached their time limits let go of their snapshots (Engine); the
    // connection's thread calls housekeeping() when msUntilHousekeeping() (-1: never) has passed.
    int msUntilHousekeeping() const;
    void housekeeping();
    // Between requests: the connections give back the pages they cached (another session's
    // commit makes them stale anyway), so an idle session holds little memory.
    void releaseMemory();
    // A write with a client id (`wid`, see common/wire.h isValidWriteId) runs at most once: its
    // outcome is kept with the id in the same transaction, and a repeat answers the kept outcome.
    zq::providers::ExecuteOutcome execute(const QString &provider, const QString &statement,
                                          const zq::db::Parameters &params, const QString &wid = {});
    zq::providers::ApplyOutcome apply(const QString &provider, const ChangePacket &delta, int maxErrors,
                                      const QString &wid = {});
    // A write unit: every step in one transaction of the account set's file, or nothing.
    UnitOutcome unit(const zq::WriteUnit &unit);
    zq::providers::BlobOutcome fetchBlob(const QString &provider, const QString &table, const QVariantMap &keys,
                                         const QString &field, qint64 offset, qint64 length);

    // The session's board events once it called WatchBoard (server/module/events.h); null before.
    std::shared_ptr<EventQueue> events() const;

private:
    Session();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zq::module
