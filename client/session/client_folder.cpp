/*
 * Resolves the client's folder and derives the paths of its files from it. Settings are read and
 * written through IniFile on every call, with nothing kept between calls.
 */
#include "client/session/client_folder.h"

#include "client/session/ini_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace zq::client {

namespace {

// The address is written under section and key "hostname", while reading looks for a line named
// HostName in any section.
const QString kHostSection = QStringLiteral("hostname");
const QString kHostKey = QStringLiteral("hostname");
const QString kHostLookupName = QStringLiteral("HostName");
const QString kUserCodeKey = QStringLiteral("uCode");

}  // namespace

// cleanPath normalises separators and drops redundant "." and ".." parts and a trailing slash.
ClientFolder::ClientFolder(const QString &path) : m_path(QDir::cleanPath(path)) {}

ClientFolder ClientFolder::locate()
{
    // An empty variable counts as unset.
    const QString home = qEnvironmentVariable("ZQCLIENT_HOME");
    if (!home.isEmpty())
        return ClientFolder(home);
    return ClientFolder(QCoreApplication::applicationDirPath());
}

// QDir joins the parts; an absolute relativePath is returned unchanged.
QString ClientFolder::filePath(const QString &relativePath) const { return QDir(m_path).filePath(relativePath); }

QString ClientFolder::sysConfigPath() const { return filePath(QStringLiteral("SysConfig.ini")); }
QString ClientFolder::systemFolderPath() const { return filePath(QStringLiteral("System")); }
QString ClientFolder::loginIniPath() const { return filePath(QStringLiteral("System/Login.ini")); }
QString ClientFolder::demoDataPath() const { return filePath(QStringLiteral("demo.txt")); }

bool ClientFolder::hasSysConfig() const { return QFileInfo(sysConfigPath()).isFile(); }

QString ClientFolder::knownServersPath() const { return filePath(QStringLiteral("KnownServers.txt")); }

bool ClientFolder::plainConnection() const
{
    // Only "1" or "true" in any case, blanks around them ignored, turn it on: "TRUE" does, "yes"
    // or a missing line does not.
    const QString value = IniFile(sysConfigPath()).firstValueNamed(QStringLiteral("PlainTcp")).trimmed();
    return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString ClientFolder::serverAddress() const { return IniFile(sysConfigPath()).firstValueNamed(kHostLookupName); }

bool ClientFolder::writeServerAddress(const QString &address) const
{
    return IniFile::writeValue(sysConfigPath(), kHostSection, kHostKey, address);
}

QString ClientFolder::lastUserCode(const QString &workstationName) const
{
    // One section per workstation name, key uCode.
    return IniFile(loginIniPath()).readString(workstationName, kUserCodeKey);
}

bool ClientFolder::storeUserCode(const QString &workstationName, const QString &userCode) const
{
    return IniFile::writeValue(loginIniPath(), workstationName, kUserCodeKey, userCode);
}

}  // namespace zq::client
