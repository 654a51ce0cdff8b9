#pragma once
// Connecting the data module to the server named in "SysConfig.ini", telling apart the two
// failures a user can do something about: a server that does not answer (it is down, or a
// firewall is in the way) and an address that cannot name a server at all (the settings file
// needs correcting).
#include "common/server_trust.h"

#include <QString>
#include <functional>
#include <memory>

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
    CertificateRefused,  // the server showed another certificate than the one known (already told)
};

// Disconnects, then connects `data` to `address` ("host", "host:port", "[IPv6]:port").
ServerConnectResult connectToServer(TData &data, const QString &address, int timeoutMs);

// How the client trusts servers: the first certificate a server shows is trusted and kept in the
// folder's "KnownServers.txt", the user shown its fingerprint; a server that later shows another
// one is refused with a message saying so. `refused` is set when a check refused a server.
zq::TrustCheck clientTrust(const ClientFolder &folder, Messages &messages, std::shared_ptr<bool> refused = {});

// "连接服务器错误！" or "找不到服务器，请检查本软件包安装目录下面的SysConfig.ini配置文件！"; "" when connected.
QString connectFailureMessage(ServerConnectResult result);

// The connection the account-set chooser makes when it is created: a missing "SysConfig.ini" is
// written with this computer's name as the address, the address is read from it, the server's
// certificate is checked against the folder's known servers (clientTrust), and a failure is
// reported through `messages`. True when connected.
bool connectToConfiguredServer(TData &data, const ClientFolder &folder, Messages &messages,
                               const std::function<QString()> &workstationName, int timeoutMs);

}  // namespace zq::client
