/*
 * Holds the client's link to the server: two connections (the main module and a second one), a
 * cache of named datasets bound to the main connection, and a pool of unnamed scratch datasets
 * lent through ScratchLease. The catering datasets are created with TData and the others on first
 * request, each given its provider, packet size, display format and per-name fields and handlers.
 * Server calls go through call(), which throws on failure. ConnectAct, Login and SetFilter record
 * what they told the session, so that a dropped main connection can be reopened and brought back
 * to the same state without the user.
 */
#include "client/data/data_module.h"

#include "client/data/board_watch.h"

#include "client/data/conversions.h"
#include "client/data/formats.h"
#include "client/data/messages.h"
#include "client/data/money.h"
#include "client/data/statements.h"
#include "common/client_connection.h"

#include <QMap>
#include <optional>

#include <QHash>
#include <utility>
#include <vector>

namespace zq::client {

namespace {

const QString kMainModule = QStringLiteral("Lmrs.datas");
const QString kSecondModule = QStringLiteral("Lmrs.DatasBb");
const QString kFreeCommandProvider = QStringLiteral("pTmp");
// Rows per fetch for any dataset that kPacketExceptions does not list.
constexpr int kDefaultPacketRecords = 50;

// Datasets bound to a provider other than "p" + their own name.
struct ProviderException {
    const char16_t *dataSet;
    const char16_t *provider;
};
// Matched case-insensitively by providerFor; a name not listed gets "p" plus the name, so "Bm" is
// served by "pBm".
constexpr ProviderException kProviderExceptions[] = {
    {u"cdsPub", u"pPub"},
    {u"cdsQryPub", u"pQryPub"},
    {u"cdsLookUp", u"pTmp"},
    {u"HpHelp", u"pHp"},
    {u"GysHelp", u"pGys"},
    {u"KhHelp", u"pKh"},
    {u"SrzclbHelp", u"pSrzclb"},
    {u"XsSkgc", u"pTmp"},
    {u"CgFkgc", u"pTmp"},
    {u"XsThgc", u"pTmp"},
    {u"QtkcbdHpHelp", u"pTmp"},
    {u"QProducts", u"pPub"},
    {u"cdsSingletem", u"pProject"},
    {u"ClientDataSet2", u"pWy_Project"},
    {u"Crm_DataSet", u"pCrm_LinkMan"},
};

// A dataset's rows per fetch, matched case-insensitively by packetRecordsFor.
struct PacketException {
    const char16_t *dataSet;
    int rows;
};
// The board's tables come in one read up to 2,000 tables (a packet per 50 made a large board
// wait for forty round trips); a larger board still arrives a packet at a time.
constexpr PacketException kPacketExceptions[] = {
    {u"Tmp", -1}, {u"AppMenu", -1}, {u"AccountTemp", -1}, {u"Hpkc", 5}, {u"Hpsj", 5}, {u"CY_HouseTable", 2000},
};

// The datasets of the catering system, created with the module (the others on first use).
constexpr const char16_t *kCateringDataSets[] = {
    u"Tmp",          u"Tmpf",
    u"Tmpl",         u"cdsPub",
    u"cdsQryPub",    u"cdsLookUp",
    u"AccountTemp",  u"AppUser",
    u"AppUserGroup", u"CompanyInfo",
    u"TableColumns", u"Pub_PrintModal",
    u"CY_House",     u"CY_HouseTable",
    u"CY_KDZB",      u"CY_KD",
    u"CY_YD",        u"VIP",
    u"VipSet",       u"Hp",
    u"HpHelp",       u"Hphsff",
    u"HPHSFS",       u"Hp_Pict",
    u"Bm",           u"Dq",
    u"Ck",
};

// The datasets whose refused rows go to the reconciler.
constexpr const char16_t *kReconcilingDataSets[] = {u"CY_HouseTable", u"CY_KDZB", u"CY_KD", u"CY_YD"};

// Case-insensitive, so "hphelp" and "HpHelp" both match a table entry.
bool sameName(const QString &a, const char16_t *b) { return a.compare(QStringView(b), Qt::CaseInsensitive) == 0; }

}  // namespace

QString itemPropertyText(const QVariant &value)
{
    // Null or invalid values, and values that do not convert to an integer, show no text.
    if (!value.isValid() || value.isNull())
        return {};
    bool ok = false;
    const qint64 code = value.toLongLong(&ok);
    if (!ok)
        return {};
    // Only codes 1 to 5 have a name; any other code shows empty text.
    switch (code) {
    case 1:
        return QStringLiteral("库存商品");
    case 2:
        return QStringLiteral("服务/劳务");
    case 3:
        return QStringLiteral("其它收入");
    case 4:
        return QStringLiteral("其它支出");
    case 5:
        return QStringLiteral("折扣");
    default:
        return {};
    }
}

struct TData::Impl {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = kDefaultPort;
    bool plain = false;
    zq::TrustCheck trust;
    // The connections outlive every dataset bound to them (declared first, destroyed last).
    zq::ClientConnection cn;
    zq::ClientConnection cnBb;
    // Held by shared_ptr, so a dataset keeps its address when the hash grows, and references
    // handed out by named() stay valid.
    QHash<QString, std::shared_ptr<ClientDataSet>> dataSets;  // by lower-case name
    struct Scratch {
        std::unique_ptr<ClientDataSet> dataSet;
        bool lent = false;
    };
    // The vector may reallocate, but each dataset sits behind its own unique_ptr, so pointers held
    // by open leases stay valid.
    std::vector<Scratch> scratchPool;
    // Receives messages while no Messages has been set; see messages().
    MessageRecorder unseenMessages;
    Messages *messages = nullptr;
    // Not owned; read each time a refused row arrives, so setting it later still reaches datasets
    // created earlier.
    Reconciler *reconciler = nullptr;

    // What a connection's session was told, to tell a new session the same after a lost
    // connection: the account set bound, the login (by the token the server issued, never the
    // password) and the dataset filters.
    struct SessionState {
        std::optional<QVariantList> connectAct;
        QString token;
        // Keyed by lower-case name so that "Hp" and "HP" replace each other; filterNames keeps the
        // spelling last passed to SetFilter, and that spelling is what resume sends.
        QMap<QString, QString> filters;  // lower-case dataset name -> expression
        QMap<QString, QString> filterNames;
    };
    SessionState cnState;
    SessionState cnBbState;
    // How long the connection keeps trying to resume after a loss; each attempt opens with
    // kReconnectTimeoutMs.
    int reconnectWindowMs = 15000;
    static constexpr int kReconnectTimeoutMs = 3000;

    ClientDataSet &create(const QString &name)
    {
        // Every named dataset uses the main connection; the second connection has none of these
        // datasets.
        auto dataSet = std::make_shared<ClientDataSet>(name, &cn, providerFor(name));
        dataSet->setPacketRecords(packetRecordsFor(name));
        dataSet->setNumericDisplayFormat(QString::fromUtf16(kNumericDisplayFormat));
        applyRules(*dataSet);
        ClientDataSet &result = *dataSet;
        // Stored under the lower-case name, the same key that named() looks up.
        dataSets.insert(name.toLower(), std::move(dataSet));
        return result;
    }

    // What every scratch dataset is when it is lent: bound like Tmp, all rows per fetch.
    static void prepareScratch(ClientDataSet &dataSet)
    {
        dataSet.setPacketRecords(packetRecordsFor(QStringLiteral("Tmp")));
        dataSet.setNumericDisplayFormat(QString::fromUtf16(kNumericDisplayFormat));
    }

    ClientDataSet &named(const QString &name)
    {
        // A case-insensitive lookup: the first request creates the dataset, and every later
        // request with any casing returns that same object.
        const auto found = dataSets.constFind(name.toLower());
        if (found != dataSets.constEnd())
            return **found;
        return create(name);
    }

    // The fields and handlers a dataset carries by its name.
    void applyRules(ClientDataSet &dataSet)
    {
        const QString name = dataSet.name();
        if (sameName(name, u"AppUser"))
            dataSet.setCommandText(services::kUsers.sql());
        if (sameName(name, u"CY_KD")) {
            dataSet.addCalculatedField(QStringLiteral("cJE"), QStringLiteral("Float"));
            // The line amount in exact decimal: 19.99 × 3 is 59.97, not 59.970000000000006.
            dataSet.events().onCalcFields = [](ClientDataSet &kd) {
                // DJ, SL and NSL are each read as floats and turned into Decimal before
                // lineAmount, and the result goes back to double only at the end.
                const auto number = [&kd](const QString &field) { return Decimal::fromNumber(kd.asFloat(field)); };
                kd.setCalculatedValue(QStringLiteral("cJE"),
                                      lineAmount(number(QStringLiteral("DJ")), number(QStringLiteral("SL")),
                                                 number(QStringLiteral("NSL")))
                                          .toDouble());
            };
            // New order lines start with NSL at 1.
            dataSet.events().onNewRecord = [](ClientDataSet &kd) { kd.setValue(QStringLiteral("NSL"), 1); };
        }
        if (sameName(name, u"HpHelp")) {
            // Declared for the item lookup's layout; no window of the catering system fills it.
            dataSet.addCalculatedField(QStringLiteral("cHPLBMC"), QStringLiteral("Text"), 16);
            // The item property code in HPSXID shows as its name, for example 2 as 服务/劳务.
            dataSet.events().onGetText = propertyText(QStringLiteral("HPSXID"));
        }
        if (sameName(name, u"Hphsff"))
            dataSet.events().onGetText = propertyText(QStringLiteral("LB"));
        for (const char16_t *reconciling : kReconcilingDataSets) {
            if (sameName(name, reconciling)) {
                // The reconciler is read when the error happens; while none is set, the refused
                // row is skipped.
                dataSet.events().onReconcileError = [this](ClientDataSet &ds, ReconcileError &error) {
                    return reconciler ? reconciler->reconcile(ds, error) : ReconcileAction::Skip;
                };
            }
        }
    }

    static decltype(DataSetEvents::onGetText) propertyText(const QString &coded)
    {
        return
            [coded](const ClientDataSet &, const QString &fieldName, const QVariant &value) -> std::optional<QString> {
                // The field name compares case-insensitively; any other field gets nullopt rather
                // than text.
                if (fieldName.compare(coded, Qt::CaseInsensitive) != 0)
                    return std::nullopt;
                // A known field whose code has no name gets an empty text, not nullopt.
                return itemPropertyText(value);
            };
    }

    void open(zq::ClientConnection &connection, SessionState &state, const QString &module, int timeoutMs)
    {
        const auto address = zq::parseServerAddress(host, port);
        if (!address)
            throw RequestError(QStringLiteral("服务器地址无效: %1").arg(host));
        // Closing first and clearing the state means a new connect forgets the previous account
        // set, login and filters; they must be set again.
        connection.close();
        state = SessionState();
        connection.setPlain(plain);
        connection.setTrust(trust);
        QString error;
        if (!connection.open(address->host, address->port, module, timeoutMs, &error))
            throw RequestError(error);
        // state is a member of Impl, so the reference in the lambda lives as long as the
        // connection it is given to.
        connection.setReconnect([this, &state, module](zq::ClientConnection &lost,
                                                       QString *why) { return resume(lost, state, module, why); },
                                reconnectWindowMs);
    }

    // A new session in place of a lost one, told what the lost one was told.
    bool resume(zq::ClientConnection &connection, const SessionState &state, const QString &module, QString *why)
    {
        const auto address = zq::parseServerAddress(host, port);
        // A failure at any step fills *why and stops, so the lost session is only replaced when
        // every step succeeds.
        if (!address || !connection.open(address->host, address->port, module, kReconnectTimeoutMs, why))
            return false;
        // The account set is bound again first, because the login and the filters act within it; 0
        // means success, as in ConnectAct.
        if (state.connectAct) {
            const zq::CallResult bound = connection.call(QStringLiteral("ConnectAct"), *state.connectAct);
            if (!bound.ok || bound.value.toLongLong() != 0) {
                *why = bound.ok ? QStringLiteral("帐套不能再次连接") : bound.error;
                return false;
            }
        }
        if (!state.token.isEmpty()) {
            // The stored token stands in for the password; an answer other than "ok" means the
            // server no longer accepts it.
            const zq::CallResult resumed = connection.call(QStringLiteral("Resume"), {state.token});
            if (!resumed.ok
                || resumed.value.toMap().value(QStringLiteral("result")).toString() != QLatin1String("ok")) {
                *why = resumed.ok ? QStringLiteral("登录已失效，请重新登录") : resumed.error;
                return false;
            }
        }
        // Filters are sent one by one in key order, each as the pair of recorded name and
        // expression that SetFilter sends.
        for (auto it = state.filters.cbegin(); it != state.filters.cend(); ++it) {
            const QVariantList filter{state.filterNames.value(it.key()), it.value()};
            const zq::CallResult set = connection.call(QStringLiteral("SetFilter"), {QVariant(filter)});
            if (!set.ok) {
                *why = set.error;
                return false;
            }
        }
        return true;
    }
};

TData::TData() : d(std::make_unique<Impl>())
{
    // Only the catering datasets are created eagerly; any other name is created when it is first
    // requested.
    for (const char16_t *name : kCateringDataSets)
        d->create(QString::fromUtf16(name));
}

TData::~TData()
{
    // Datasets first: they may still hold queries open on the connections.
    d->scratchPool.clear();
    d->dataSets.clear();
}

QString TData::host() const { return d->host; }
// The host is stored trimmed, so blanks around a typed address do not reach parseServerAddress.
void TData::setHost(const QString &host) { d->host = host.trimmed(); }
quint16 TData::port() const { return d->port; }
void TData::setPort(quint16 port) { d->port = port; }

void TData::connect(int timeoutMs) { d->open(d->cn, d->cnState, kMainModule, timeoutMs); }
void TData::connectBb(int timeoutMs) { d->open(d->cnBb, d->cnBbState, kSecondModule, timeoutMs); }
// Reports only the main connection; the second may be closed while this is true.
bool TData::connected() const { return d->cn.isOpen(); }

void TData::setReconnectWindow(int ms) { d->reconnectWindowMs = ms; }
void TData::setPlainConnection(bool plain) { d->plain = plain; }
void TData::setServerTrust(zq::TrustCheck check) { d->trust = std::move(check); }

std::unique_ptr<BoardWatch> TData::watchBoard(QString *error)
{
    const auto address = zq::parseServerAddress(d->host, d->port);
    // Nothing is started without a login token: a watch needs the recorded login to sign in by
    // itself.
    if (!address || d->cnState.token.isEmpty()) {
        if (error)
            *error = QStringLiteral("请先登录");
        return nullptr;
    }
    BoardWatch::Login login;
    login.host = address->host;
    login.port = address->port;
    login.connectAct = d->cnState.connectAct;
    login.token = d->cnState.token;
    login.plain = d->plain;
    // The fingerprint of the server the main connection reached goes to the watch along with the
    // login.
    login.fingerprint = d->cn.serverFingerprint();
    auto watch = std::make_unique<BoardWatch>(std::move(login));
    QString why;
    // A watch that fails to start is still returned, with the reason in *error; nullptr means it
    // was never built.
    if (!watch->start(&why) && error)
        *error = why;
    return watch;
}

void TData::disconnect()
{
    // The recorded session state is kept; it is only cleared when connect or connectBb opens
    // again.
    d->cn.close();
    d->cnBb.close();
}

zq::ClientConnection &TData::cn() { return d->cn; }
zq::ClientConnection &TData::CnBb() { return d->cnBb; }

QVariant TData::call(const QString &method, const QVariantList &args)
{
    const zq::CallResult result = d->cn.call(method, args);
    // A failed call never returns here; the failed result is handed to throwRequestFailure.
    if (!result.ok)
        throwRequestFailure(result);
    return result.value;
}

int TData::ConnectAct(const QString &serverName, const QString &databaseName, const QString &user,
                      const QString &password)
{
    const QVariantList args{serverName, databaseName, user, password};
    const int result = int(call(QStringLiteral("ConnectAct"), args).toLongLong());
    // Only a successful bind (0) is recorded for resume; a failed one leaves the previous record
    // in place.
    if (result == 0)
        d->cnState.connectAct = args;
    return result;
}

QString TData::GetServerDate() { return call(QStringLiteral("GetServerDate")).toString(); }
QString TData::GetServerDateTime() { return call(QStringLiteral("GetServerDateTime")).toString(); }
int TData::GetAccounts() { return int(call(QStringLiteral("GetAccounts")).toLongLong()); }

LoginResult TData::Login(const QString &userCode, const QString &password)
{
    // Cleared before the call, so a refused or failed login leaves no token: resume then skips
    // Resume, and watchBoard refuses.
    d->cnState.token.clear();
    const QVariantMap reply = call(QStringLiteral("Login"), {userCode, password}).toMap();
    const QString outcome = reply.value(QStringLiteral("result")).toString();
    LoginResult result;
    if (outcome == QLatin1String("ok")) {
        d->cnState.token = reply.value(QStringLiteral("token")).toString();
        result.outcome = LoginResult::Outcome::Ok;
        result.userId = reply.value(QStringLiteral("ID")).toLongLong();
        result.userCode = reply.value(QStringLiteral("uCode")).toString();
        result.userName = reply.value(QStringLiteral("uName")).toString();
        result.groupIds = reply.value(QStringLiteral("gID")).toString();
    } else if (outcome == QLatin1String("wrongPassword")) {
        result.outcome = LoginResult::Outcome::WrongPassword;
    } else if (outcome == QLatin1String("unknownCode")) {
        result.outcome = LoginResult::Outcome::UnknownCode;
    } else {
        // Any other answer is treated as a protocol error, not as a refused login.
        throw RequestError(QStringLiteral("Login: unexpected answer '%1'").arg(outcome));
    }
    return result;
}

bool TData::ChangePassword(const QString &oldPassword, const QString &newPassword)
{
    const QVariantMap reply = call(QStringLiteral("ChangePassword"), {oldPassword, newPassword}).toMap();
    return reply.value(QStringLiteral("result")).toString() == QLatin1String("ok");
}

void TData::SetPassword(qint64 userId, const QString &newPassword)
{
    call(QStringLiteral("SetPassword"), {userId, newPassword});
}

QStringList TData::GetTableNames()
{
    const QString names = call(QStringLiteral("GetTableNames")).toString();
    // Splitting an empty text would give one empty name, so an empty answer gives an empty list.
    return names.isEmpty() ? QStringList() : names.split(QLatin1Char('|'));
}

void TData::SetFilter(const QString &dataSetName, const QString &expression)
{
    // The server is told first; call throws on failure, so a filter the server refused is never
    // recorded for replay.
    call(QStringLiteral("SetFilter"), {QVariant(QVariantList{dataSetName, expression})});
    const QString key = dataSetName.toLower();
    // An empty expression drops the dataset from replay, so a resumed session starts it without a
    // filter.
    if (expression.isEmpty()) {
        d->cnState.filters.remove(key);
        d->cnState.filterNames.remove(key);
    } else {
        d->cnState.filters.insert(key, expression);
        d->cnState.filterNames.insert(key, dataSetName);
    }
}

int TData::CompactDatabase()
{
    return int(call(QStringLiteral("CompactDatabase"), {QString(), QString()}).toLongLong());
}

ClientDataSet &TData::dataSet(const QString &name)
{
    // A blank name throws instead of creating a dataset keyed by an empty name.
    if (name.trimmed().isEmpty())
        throw UsageError(QStringLiteral("TData: a dataset needs a name"));
    return d->named(name);
}

QString TData::providerFor(const QString &dataSetName)
{
    for (const ProviderException &exception : kProviderExceptions) {
        if (sameName(dataSetName, exception.dataSet))
            return QString::fromUtf16(exception.provider);
    }
    // Example: "Bm" gives "pBm", while "cdsLookUp" comes from the table as "pTmp".
    return QLatin1Char('p') + dataSetName;
}

int TData::packetRecordsFor(const QString &dataSetName)
{
    for (const PacketException &exception : kPacketExceptions) {
        if (sameName(dataSetName, exception.dataSet))
            return exception.rows;
    }
    // Example: "Hpkc" gives 5; a name not listed, such as "Bm", gives 50.
    return kDefaultPacketRecords;
}

// Each accessor goes through named(), so it returns the cached dataset or creates it on first use.
ClientDataSet &TData::Tmp() { return d->named(QStringLiteral("Tmp")); }
ClientDataSet &TData::Tmpf() { return d->named(QStringLiteral("Tmpf")); }
ClientDataSet &TData::Tmpl() { return d->named(QStringLiteral("Tmpl")); }
ClientDataSet &TData::cdsPub() { return d->named(QStringLiteral("cdsPub")); }
ClientDataSet &TData::cdsQryPub() { return d->named(QStringLiteral("cdsQryPub")); }
ClientDataSet &TData::cdsLookUp() { return d->named(QStringLiteral("cdsLookUp")); }
ClientDataSet &TData::AccountTemp() { return d->named(QStringLiteral("AccountTemp")); }
ClientDataSet &TData::AppUser() { return d->named(QStringLiteral("AppUser")); }
ClientDataSet &TData::AppUserGroup() { return d->named(QStringLiteral("AppUserGroup")); }
ClientDataSet &TData::CompanyInfo() { return d->named(QStringLiteral("CompanyInfo")); }
ClientDataSet &TData::TableColumns() { return d->named(QStringLiteral("TableColumns")); }
ClientDataSet &TData::Pub_PrintModal() { return d->named(QStringLiteral("Pub_PrintModal")); }
ClientDataSet &TData::CY_House() { return d->named(QStringLiteral("CY_House")); }
ClientDataSet &TData::CY_HouseTable() { return d->named(QStringLiteral("CY_HouseTable")); }
ClientDataSet &TData::CY_KDZB() { return d->named(QStringLiteral("CY_KDZB")); }
ClientDataSet &TData::CY_KD() { return d->named(QStringLiteral("CY_KD")); }
ClientDataSet &TData::CY_YD() { return d->named(QStringLiteral("CY_YD")); }
ClientDataSet &TData::VIP() { return d->named(QStringLiteral("VIP")); }
ClientDataSet &TData::VipSet() { return d->named(QStringLiteral("VipSet")); }
ClientDataSet &TData::Hp() { return d->named(QStringLiteral("Hp")); }
ClientDataSet &TData::HpHelp() { return d->named(QStringLiteral("HpHelp")); }
ClientDataSet &TData::Hphsff() { return d->named(QStringLiteral("Hphsff")); }
ClientDataSet &TData::HPHSFS() { return d->named(QStringLiteral("HPHSFS")); }
ClientDataSet &TData::Hp_Pict() { return d->named(QStringLiteral("Hp_Pict")); }
ClientDataSet &TData::Bm() { return d->named(QStringLiteral("Bm")); }
ClientDataSet &TData::Dq() { return d->named(QStringLiteral("Dq")); }
ClientDataSet &TData::Ck() { return d->named(QStringLiteral("Ck")); }

ScratchLease TData::borrowScratch()
{
    // The first free dataset is reused, so the pool only grows while every dataset in it is lent.
    for (Impl::Scratch &scratch : d->scratchPool) {
        if (!scratch.lent) {
            scratch.lent = true;
            return ScratchLease(this, scratch.dataSet.get());
        }
    }
    // Named from the pool size before the push, so the third dataset created is "TMP2"; these are
    // kept out of dataSets, so dataSet("TMP0") is a separate dataset.
    const QString name = QStringLiteral("TMP%1").arg(d->scratchPool.size());
    auto created = std::make_unique<ClientDataSet>(name, &d->cn, kFreeCommandProvider);
    d->prepareScratch(*created);
    d->scratchPool.push_back({std::move(created), true});
    return ScratchLease(this, d->scratchPool.back().dataSet.get());
}

void TData::giveBackScratch(ClientDataSet *dataSet) noexcept
{
    for (Impl::Scratch &scratch : d->scratchPool) {
        if (scratch.dataSet.get() != dataSet)
            continue;
        // Reset and then prepared again, so the next borrower gets the same settings as a new one
        // whatever the last borrower changed.
        dataSet->reset();
        d->prepareScratch(*dataSet);
        scratch.lent = false;
        // A pointer not found in the pool is ignored.
        return;
    }
}

int TData::scratchPoolSize() const { return int(d->scratchPool.size()); }

ScratchLease::ScratchLease(ScratchLease &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_dataSet(std::exchange(other.m_dataSet, nullptr))
{}

ScratchLease &ScratchLease::operator=(ScratchLease &&other) noexcept
{
    if (this != &other) {
        // The dataset this lease already held goes back to the pool before the other lease's
        // dataset is taken over.
        giveBack();
        m_data = std::exchange(other.m_data, nullptr);
        m_dataSet = std::exchange(other.m_dataSet, nullptr);
    }
    return *this;
}

ScratchLease::~ScratchLease() { giveBack(); }

void ScratchLease::giveBack()
{
    // Clearing both pointers makes a second giveBack, and the destructor that follows it, do
    // nothing.
    if (m_data && m_dataSet)
        m_data->giveBackScratch(m_dataSet);
    m_data = nullptr;
    m_dataSet = nullptr;
}

// Messages shown while no Messages is set go to the recorder instead of being lost.
Messages &TData::messages() { return d->messages ? *d->messages : d->unseenMessages; }
void TData::setMessages(Messages *messages) { d->messages = messages; }

Reconciler *TData::reconciler() const { return d->reconciler; }
void TData::setReconciler(Reconciler *reconciler) { d->reconciler = reconciler; }

}  // namespace zq::client
