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

bool resolvable(const QString &host)
{
    if (!QHostAddress(host).isNull())
        return true;
    const QHostInfo info = QHostInfo::fromName(host);
    return info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
}

}  // namespace

ServerConnectResult connectToServer(TData &data, const QString &address, int timeoutMs)
{
    data.disconnect();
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
    }
    return QString();
}

bool connectToConfiguredServer(TData &data, const ClientFolder &folder, Messages &messages,
                               const std::function<QString()> &workstationName, int timeoutMs)
{
    if (!folder.hasSysConfig() && workstationName)
        folder.writeServerAddress(workstationName());
    const ServerConnectResult result = connectToServer(data, folder.serverAddress(), timeoutMs);
    if (result == ServerConnectResult::Connected)
        return true;
    messages.error(connectFailureMessage(result));
    return false;
}

}  // namespace zq::client
