#pragma once
// Connecting the data module to the server named in "SysConfig.ini", telling apart the two
// failures a user can do something about: a server that does not answer (it is down, or a
// firewall is in the way) and an address that cannot name a server at all (the settings file
// needs correcting).
#include <QString>
#include <functional>

namespace zq::client {

class ClientFolder;
class Messages;
class TData;

// Long enough for a server on a busy restaurant network, short enough that a wrong address does
// not leave the user looking at a frozen start-up.
inline constexpr int kStartupConnectTimeoutMs = 5000;

enum class ServerConnectResult {
    Connected,
    Unreachable,      // refused, timed out, or closed before the module opened
    AddressUnusable,  // empty, malformed or not resolvable
};

// Disconnects, then connects `data` to `address` ("host", "host:port", "[IPv6]:port").
ServerConnectResult connectToServer(TData &data, const QString &address, int timeoutMs);

// "连接服务器错误！" or "找不到服务器，请检查本软件包安装目录下面的SysConfig.ini配置文件！"; "" when connected.
QString connectFailureMessage(ServerConnectResult result);

// The connection the account-set chooser makes when it is created: a missing "SysConfig.ini" is
// written with this computer's name as the address, the address is read from it, and a failure
// is reported through `messages`. True when connected.
bool connectToConfiguredServer(TData &data, const ClientFolder &folder, Messages &messages,
                               const std::function<QString()> &workstationName, int timeoutMs);

}  // namespace zq::client
