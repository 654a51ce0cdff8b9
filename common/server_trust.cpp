/*
 * Keeps a plain text file of server fingerprints, keyed by lower-cased host and port, and builds
 * the trust check that the unattended tools hand to a connection. fingerprintOf scans the file
 * line by line for a key, check compares the stored value with the one a server shows, and
 * remember rewrites the whole file with that server's line replaced. The rewrite goes through a
 * QSaveFile, so a failed write leaves the old file in place. trustOnFirstUse captures a path, an
 * optional pinned fingerprint and a notice callback, and opens the file afresh on every check.
 */
#include "common/server_trust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace zq {

namespace {

// IPv6 literals contain colons, so they are bracketed before the port is added: host "FE80::1"
// with port 5000 gives "[fe80::1]:5000", and "Srv" with 5000 gives "srv:5000". Lower-casing makes
// host names that differ only in case share one line.
QString serverKey(const QString &host, quint16 port)
{
    const QString name = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("%1:%2").arg(name.toLower()).arg(port);
}

}  // namespace

// Accepts an optional "sha256:" prefix in any letter case and colons anywhere, then requires
// exactly 64 hex digits. The digits are upper-cased and regrouped into 32 pairs, so
// "sha256:ab:cd..." and "ABCD..." with the same digits both give "SHA256:AB:CD:...". Blanks inside
// the text, or any digit count other than 64, yield nothing.
std::optional<QString> normalizedFingerprint(const QString &text)
{
    QString hex = text.trimmed();
    if (hex.startsWith(QLatin1String("sha256:"), Qt::CaseInsensitive))
        hex = hex.mid(7);
    hex.remove(QLatin1Char(':'));
    static const QRegularExpression sixtyFourHex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!sixtyFourHex.match(hex).hasMatch())
        return std::nullopt;
    hex = hex.toUpper();
    QStringList pairs;
    for (int i = 0; i < hex.size(); i += 2)
        pairs.append(hex.mid(i, 2));
    return QStringLiteral("SHA256:") + pairs.join(QLatin1Char(':'));
}

KnownServers::KnownServers(QString path) : path_(std::move(path)) {}

// A missing or unreadable file counts as knowing no servers. Only lines of exactly two
// blank-separated words are considered, the first line with a matching key wins, and its
// fingerprint is returned as written, not normalized.
QString KnownServers::fingerprintOf(const QString &host, quint16 port) const
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString key = serverKey(host, port);
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() == 2 && parts.at(0) == key)
            return parts.at(1);
    }
    return {};
}

KnownServers::Verdict KnownServers::check(const ServerIdentity &identity) const
{
    const QString known = fingerprintOf(identity.host, identity.port);
    if (known.isEmpty())
        return Verdict::New;
    // The comparison is exact text, so a stored value spelled differently from
    // identity.fingerprint reports Changed.
    return known == identity.fingerprint ? Verdict::Known : Verdict::Changed;
}

// Keeps every non-blank line except those for this key and appends the new line last, so a
// replaced server moves to the bottom. A missing file starts an empty list. If the folder cannot
// be made or a step of the write fails, the call returns false, with the reason in *error when one
// is given.
bool KnownServers::remember(const ServerIdentity &identity, QString *error)
{
    const QString key = serverKey(identity.host, identity.port);
    QStringList lines;
    QFile existing(path_);
    if (existing.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!existing.atEnd()) {
            const QString line = QString::fromUtf8(existing.readLine()).trimmed();
            if (!line.isEmpty() && line.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0) != key)
                lines.append(line);
        }
        existing.close();
    }
    lines.append(QStringLiteral("%1 %2").arg(key, identity.fingerprint));
    if (!QDir().mkpath(QFileInfo(path_).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot make the folder of %1").arg(path_);
        return false;
    }
    QSaveFile file(path_);
    // Each step runs only when the one before succeeded, and the reason reported is
    // file.errorString() of the step that failed.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path_, file.errorString());
        return false;
    }
    return true;
}

// XDG_CONFIG_HOME wins. Without it, HOME's .config folder is used, and without HOME the process's
// home directory: HOME=/home/u gives /home/u/.config/zq/known_servers.
QString KnownServers::userFile(const QProcessEnvironment &environment)
{
    QString base = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (base.isEmpty()) {
        const QString home = environment.value(QStringLiteral("HOME"));
        base = QDir(home.isEmpty() ? QDir::homePath() : home).filePath(QStringLiteral(".config"));
    }
    return QDir(base).filePath(QStringLiteral("zq/known_servers"));
}

QString changedCertificateText(const ServerIdentity &identity, const QString &known, const QString &file)
{
    return QStringLiteral("the server at %1:%2 shows a certificate other than the one known (%3 instead of %4): it "
                          "may be another machine pretending to be it. Refused. If the server was set up again, "
                          "remove its line from %5 (or pin the new fingerprint) after checking it on the server")
        .arg(identity.host)
        .arg(identity.port)
        .arg(identity.fingerprint, known, file);
}

// Every capture is by value, so the check outlives its arguments. With a pin, only that exact text
// passes; a passing fingerprint that is not yet stored is written to the file, and a failed write
// is only reported on notice, never refused. Without a pin, Known passes, Changed is refused with
// the stored value quoted, and New is remembered before it is trusted.
TrustCheck trustOnFirstUse(const QString &knownServersFile, const QString &pinned,
                           std::function<void(const QString &)> notice)
{
    return [knownServersFile, pinned, notice = std::move(notice)](const ServerIdentity &identity, QString *refusal) {
        KnownServers known(knownServersFile);
        if (!pinned.isEmpty()) {
            if (identity.fingerprint != pinned) {
                *refusal = QStringLiteral("the server at %1:%2 shows the certificate %3, not the pinned %4. Refused.")
                               .arg(identity.host)
                               .arg(identity.port)
                               .arg(identity.fingerprint, pinned);
                return false;
            }
            if (known.check(identity) != KnownServers::Verdict::Known) {
                QString error;
                if (!known.remember(identity, &error) && notice)
                    notice(error);
            }
            return true;
        }
        switch (known.check(identity)) {
        case KnownServers::Verdict::Known:
            return true;
        case KnownServers::Verdict::Changed:
            *refusal = changedCertificateText(identity, known.fingerprintOf(identity.host, identity.port),
                                              knownServersFile);
            return false;
        case KnownServers::Verdict::New:
            break;
        }
        QString error;
        // A new server whose fingerprint cannot be kept is refused, so the next connection never
        // meets an unknown server silently. The notice therefore only announces fingerprints that
        // were written.
        if (!known.remember(identity, &error)) {
            *refusal = QStringLiteral("cannot keep the new server's fingerprint: %1").arg(error);
            return false;
        }
        if (notice)
            notice(QStringLiteral("trusting the server at %1:%2 on first use: certificate %3 (kept in %4)")
                       .arg(identity.host)
                       .arg(identity.port)
                       .arg(identity.fingerprint, knownServersFile));
        return true;
    };
}

}  // namespace zq
