#pragma once
// The folder that holds the client's own files: the program's folder, or the folder named by the
// environment variable ZQCLIENT_HOME when it is set (installations that keep the program apart
// from its settings, and tests, which give every case a fresh folder).
//
//   "SysConfig.ini"       the server address; the receipt printer's port, header and footer lines
//   "System/Login.ini"    the user code last used, one section per workstation
//   "System"              made on the first run; its absence is what makes a run the first
//   "demo.txt"            demonstration data loaded once, on the first run
//   "KnownServers.txt"    the certificate fingerprint of each server met (common/server_trust.h)
#include <QString>

namespace zq::client {

class ClientFolder {
public:
    explicit ClientFolder(const QString &path);
    // ZQCLIENT_HOME when set and not empty, else the program's folder (needs the application
    // object).
    static ClientFolder locate();

    QString path() const { return m_path; }
    QString filePath(const QString &relativePath) const;

    QString sysConfigPath() const;
    QString systemFolderPath() const;
    QString loginIniPath() const;
    QString demoDataPath() const;

    bool hasSysConfig() const;
    QString knownServersPath() const;

    // "PlainTcp=1" (any section) in "SysConfig.ini": the client asks for a connection without
    // TLS, which a server serves only when its settings allow it.
    bool plainConnection() const;

    // The server address as the connection reads it: the value of the first line of
    // "SysConfig.ini" whose name is HostName in any case, whatever section it is in; "" without
    // the file or such a line.
    QString serverAddress() const;
    // Stores the address as section "hostname", key "hostname" (made when missing). False when
    // the file cannot be written.
    bool writeServerAddress(const QString &address) const;

    // The user code last left in the login window on this workstation ("" when none).
    QString lastUserCode(const QString &workstationName) const;
    bool storeUserCode(const QString &workstationName, const QString &userCode) const;

private:
    QString m_path;
};

}  // namespace zq::client
