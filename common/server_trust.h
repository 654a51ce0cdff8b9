#pragma once
// Which server a client is talking to. Every connection is encrypted (TLS); the server's
// certificate is its own, self-signed, so a client knows a server by the certificate's
// fingerprint: it trusts the one it meets first and refuses any other afterwards.
//
//   known servers file   one line per server: "HOST:PORT SHA256:AB:CD:..." (ZqClient keeps it
//                        beside SysConfig.ini, zqcli and zqdesk in the user's configuration folder)
#include <QProcessEnvironment>
#include <QString>
#include <functional>
#include <optional>

namespace zq {

struct ServerIdentity {
    QString host;
    quint16 port = 0;
    QString fingerprint;  // "SHA256:" and 32 upper-case hex pairs joined by ":"
};

// Says whether to go on with the server that showed `identity`; false with the reason in
// `*refusal`, which the connection reports as its error.
using TrustCheck = std::function<bool(const ServerIdentity &identity, QString *refusal)>;

// A fingerprint as people write it ("sha256:ab:cd...", "ABCD...", with or without the prefix and
// the colons), in the form above; nothing for anything else.
std::optional<QString> normalizedFingerprint(const QString &text);

class KnownServers {
public:
    explicit KnownServers(QString path);
    QString path() const { return path_; }

    // The fingerprint stored for host:port, empty when none.
    QString fingerprintOf(const QString &host, quint16 port) const;
    // Adds or replaces the line of host:port (the file is written whole, 0600).
    bool remember(const ServerIdentity &identity, QString *error);

    enum class Verdict { Known, New, Changed };
    Verdict check(const ServerIdentity &identity) const;

    // The file zqcli and zqdesk use: $XDG_CONFIG_HOME/zq/known_servers (~/.config/zq/...).
    static QString userFile(const QProcessEnvironment &environment);

private:
    QString path_;
};

// What the unattended tools do (zqcli, zqdesk): with `pinned` set, only that fingerprint goes
// (and is remembered); otherwise a known server must show its known certificate, and a new one is
// trusted and remembered, saying so on `notice` (stderr).
TrustCheck trustOnFirstUse(const QString &knownServersFile, const QString &pinned,
                           std::function<void(const QString &)> notice);

// The refusal of a server whose certificate is not the one known.
QString changedCertificateText(const ServerIdentity &identity, const QString &known, const QString &file);

}  // namespace zq
