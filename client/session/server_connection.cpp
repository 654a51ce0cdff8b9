/*
 * Connects the data module to the configured server and builds the certificate check it uses.
 * connectToConfiguredServer writes a missing SysConfig.ini from the workstation name, installs a
 * check from clientTrust that shares a refused flag, then calls connectToServer; after a failure
 * the flag tells a refused certificate apart from a server that did not answer.
 * connectFailureMessage turns a result into the text shown, which is "" where nothing more should
 * be said.
 */
#include "client/session/server_connection.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/session/client_folder.h"
#include "common/client_connection.h"

#include <QHostAddress>
#include <QHostInfo>

namespace zq::client {

namespace {

// A literal IP address needs no lookup; any other name must resolve, through a blocking QHostInfo
// lookup, to at least one address.
bool resolvable(const QString &host)
{
    if (!QHostAddress(host).isNull())
        return true;
    const QHostInfo info = QHostInfo::fromName(host);
    return info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
}

}  // namespace

zq::TrustCheck clientTrust(const ClientFolder &folder, Messages &messages, std::shared_ptr<bool> refused)
{
    const QString file = folder.knownServersPath();
    // The check holds messages by reference, so that Messages object must outlive whatever keeps
    // the check. The known-servers file is read again on every check.
    return [file, &messages, refused](const zq::ServerIdentity &identity, QString *refusal) {
        zq::KnownServers known(file);
        const QString server = QStringLiteral("%1:%2").arg(identity.host).arg(identity.port);
        switch (known.check(identity)) {
        case zq::KnownServers::Verdict::Known:
            return true;
        case zq::KnownServers::Verdict::Changed:
            *refusal = QStringLiteral("服务器 %1 的证书已改变，已拒绝连接！\n已知的证书指纹：%2\n现在的证书指纹：%3\n"
                                      "这可能是另一台冒充服务器的计算机。如果服务器确已重新安装，请向管理员核对新指纹后，"
                                      "删除 %4 中该服务器的一行。")
                           .arg(server, known.fingerprintOf(identity.host, identity.port), identity.fingerprint, file);
            messages.error(*refusal, QStringLiteral("服务器证书"));
            // The flag is shared with the caller, which learns this way that the failure was the
            // certificate.
            if (refused)
                *refused = true;
            return false;
        case zq::KnownServers::Verdict::New:
            break;
        }
        QString error;
        // A new server is trusted only when its fingerprint can be saved; when remember fails, the
        // connection is refused.
        if (!known.remember(identity, &error)) {
            *refusal = QStringLiteral("不能保存服务器证书指纹：%1").arg(error);
            return false;
        }
        messages.information(QStringLiteral("首次连接服务器 %1，已信任其证书。\n证书指纹：\n%2\n"
                                            "请向管理员核对此指纹；以后该服务器的证书改变时将拒绝连接。")
                                 .arg(server, identity.fingerprint),
                             QStringLiteral("服务器证书"));
        return true;
    };
}

ServerConnectResult connectToServer(TData &data, const QString &address, int timeoutMs)
{
    // Disconnecting first means a bad address leaves the module with no connection at all, not
    // still on the previous server.
    data.disconnect();
    // The address is checked with data.port() as the default port before anything is set; setHost
    // then gets the untrimmed string.
    const auto parsed = zq::parseServerAddress(address.trimmed(), data.port());
    if (!parsed || !resolvable(parsed->host))
        return ServerConnectResult::AddressUnusable;
    data.setHost(address);
    try {
        data.connect(timeoutMs);
    } catch (const RequestError &) {
        data.disconnect();
        return ServerConnectResult::Unreachable;
    }
    return ServerConnectResult::Connected;
}

QString connectFailureMessage(ServerConnectResult result)
{
    switch (result) {
    case ServerConnectResult::Connected:
        return QString();
    case ServerConnectResult::Unreachable:
        return QStringLiteral("连接服务器错误！");
    case ServerConnectResult::AddressUnusable:
        return QStringLiteral("找不到服务器，请检查本软件包安装目录下面的SysConfig.ini配置文件！");
    case ServerConnectResult::CertificateRefused:
        return QString();  // the refusal told the user why
    }
    return QString();
}

bool connectToConfiguredServer(TData &data, const ClientFolder &folder, Messages &messages,
                               const std::function<QString()> &workstationName, int timeoutMs)
{
    if (!folder.hasSysConfig() && workstationName)
        folder.writeServerAddress(workstationName());
    auto refused = std::make_shared<bool>(false);
    data.setPlainConnection(folder.plainConnection());
    data.setServerTrust(clientTrust(folder, messages, refused));
    ServerConnectResult result = connectToServer(data, folder.serverAddress(), timeoutMs);
    if (result == ServerConnectResult::Connected)
        return true;
    // A refusal overrides whatever connectToServer reported, since it has already shown its own
    // message and its result maps to "".
    if (*refused)
        result = ServerConnectResult::CertificateRefused;
    const QString message = connectFailureMessage(result);
    if (!message.isEmpty())
        messages.error(message);
    return false;
}

}  // namespace zq::client
