#include "client/data/board_watch.h"

#include <QAbstractSocket>
#include <QCborArray>
#include <QCborMap>
#include <QIODevice>

namespace zq::client {

namespace {

constexpr int kConnectTimeoutMs = 3000;
constexpr int kRetryMs = 1000;
const QString kMainModule = QStringLiteral("Lmrs.datas");

}  // namespace

BoardWatch::BoardWatch(Login login, QObject *parent) : QObject(parent), m_login(std::move(login))
{
    m_retry.setInterval(kRetryMs);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &BoardWatch::retry);
    m_connection.setEventHandler([this](const QCborMap &event) { handle(event); });
    m_connection.setPlain(m_login.plain);
    m_connection.setTrust([pinned = m_login.fingerprint](const zq::ServerIdentity &identity, QString *refusal) {
        if (identity.fingerprint == pinned)
            return true;
        *refusal = QStringLiteral("服务器证书与数据连接的不同，已拒绝连接");
        return false;
    });
}

BoardWatch::~BoardWatch()
{
    // The socket says "disconnected" as it closes: nobody here may hear it any more.
    forgetDevice();
    m_connection.close();
}

void BoardWatch::forgetDevice()
{
    if (m_device)
        m_device->disconnect(this);
    m_device = nullptr;
}

bool BoardWatch::start(QString *error)
{
    QString why;
    if (connectAndWatch(&why))
        return true;
    if (error)
        *error = why;
    m_retry.start();
    return false;
}

bool BoardWatch::connectAndWatch(QString *error)
{
    forgetDevice();
    if (!m_connection.open(m_login.host, m_login.port, kMainModule, kConnectTimeoutMs, error))
        return false;
    auto fail = [&](const QString &message) {
        m_connection.close();
        *error = message;
        return false;
    };
    if (m_login.connectAct) {
        const zq::CallResult bound = m_connection.call(QStringLiteral("ConnectAct"), *m_login.connectAct);
        if (!bound.ok || bound.value.toLongLong() != 0)
            return fail(bound.ok ? QStringLiteral("帐套不能再次连接") : bound.error);
    }
    const zq::CallResult resumed = m_connection.call(QStringLiteral("Resume"), {m_login.token});
    if (!resumed.ok || resumed.value.toMap().value(QStringLiteral("result")).toString() != QLatin1String("ok"))
        return fail(resumed.ok ? QStringLiteral("登录已失效，请重新登录") : resumed.error);
    const zq::CallResult watching = m_connection.call(QStringLiteral("WatchBoard"));
    if (!watching.ok)
        return fail(watching.error);
    m_device = m_connection.device();
    connect(m_device, &QIODevice::readyRead, this, &BoardWatch::readArrived);
    if (auto *socket = qobject_cast<QAbstractSocket *>(m_device.data()))
        connect(socket, &QAbstractSocket::disconnected, this, &BoardWatch::lost);
    // Events may have come with the reply.
    readArrived();
    return true;
}

void BoardWatch::readArrived()
{
    if (!m_connection.isOpen())
        return;
    if (!m_connection.readEvents(0))
        lost();
}

void BoardWatch::lost()
{
    // The socket goes in retry(), never here: it may be the sender of the signal that told us.
    if (!m_retry.isActive())
        m_retry.start();
}

void BoardWatch::retry()
{
    QString why;
    if (!connectAndWatch(&why)) {
        m_retry.start();
        return;
    }
    ++m_reconnects;
    emit everythingChanged();
}

void BoardWatch::handle(const QCborMap &event)
{
    if (event.value(QStringLiteral("event")).toString() != QLatin1String("tables"))
        return;
    if (event.value(QStringLiteral("all")).toBool()) {
        emit everythingChanged();
        return;
    }
    QList<qint64> ids;
    const QCborArray rows = event.value(QStringLiteral("ids")).toArray();
    ids.reserve(rows.size());
    for (const QCborValue &row : rows) {
        if (row.isInteger())
            ids.append(row.toInteger());
    }
    if (!ids.isEmpty())
        emit tablesChanged(ids);
}

}  // namespace zq::client
