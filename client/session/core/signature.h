#pragma once
// Signatures of published client builds. A publisher signs a build with an Ed25519 key (libsodium,
// the pre-hashed multi-part form so that a program file is read in pieces, never whole); an
// installation installs only what verifies against the one public key it trusts.
//
// What is signed is not the file alone but a release statement: the product the build upgrades
// (the server's `sName`, "zeze" + the old version), the version it brings, its file name and its
// bytes, each with its length in front. A build signed for another product or as another version
// therefore does not verify, so an older signed build cannot be passed off as a newer one.
//
// Keys travel as files of hexadecimal text. The secret key file is written 0600 and refused when
// group or others may read it; its bytes are wiped from memory when they are no longer needed.
// Nothing here logs or prints a key. No widgets: the publisher's tool (zqcli) signs with this code.
#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

class QIODevice;

namespace zq::client {

// The names of a published client build in VersionInfor (client/session/upgrade.h).
inline const QString kUpgradeProgramFileName = QStringLiteral("ZqClient");
inline const QString kUpgradeSignatureFileName = QStringLiteral("ZqClient.sig");

inline constexpr qsizetype kUpgradePublicKeyBytes = 32;
inline constexpr qsizetype kUpgradeSecretKeyBytes = 64;
inline constexpr qsizetype kUpgradeSignatureBytes = 64;

// What a signature vouches for, besides the bytes.
struct UpgradeRelease {
    QString productName;  // the product the build upgrades: "zezeV1.6"
    QString version;      // the version the build brings: "V1.7"
    QString fileName;     // "ZqClient"
};

// The publisher's private key; wiped when it goes. Not copyable, so no stray copy outlives it.
class UpgradeSecretKey {
public:
    UpgradeSecretKey();
    ~UpgradeSecretKey();
    UpgradeSecretKey(const UpgradeSecretKey &) = delete;
    UpgradeSecretKey &operator=(const UpgradeSecretKey &) = delete;

    unsigned char *data() { return m_bytes.data(); }
    const unsigned char *data() const { return m_bytes.data(); }
    // The public half (libsodium keeps it in the last 32 bytes).
    QByteArray publicKey() const;

private:
    std::array<unsigned char, kUpgradeSecretKeyBytes> m_bytes{};
};

// A fresh key pair; returns the public key and fills `secretKey`.
QByteArray generateUpgradeKeyPair(UpgradeSecretKey &secretKey);

// Signs the release with the bytes the device gives from its current position to its end.
// Nothing and *error when the device cannot be read.
std::optional<QByteArray> signUpgrade(const UpgradeSecretKey &secretKey, const UpgradeRelease &release,
                                      QIODevice &program, QString *error);

// True only when `signature` is the trusted key's signature of this release with exactly the
// bytes the device gives from its current position to its end.
bool verifyUpgrade(const QByteArray &trustedPublicKey, const UpgradeRelease &release, QIODevice &program,
                   const QByteArray &signature);

// Key files: comment lines ("#") and the key as one line of hexadecimal text.
// The public key file is written readable by all; an existing file is not overwritten.
bool writeUpgradePublicKeyFile(const QString &path, const QByteArray &publicKey, QString *error);
// The secret key file is created 0600 and never overwrites an existing file.
bool writeUpgradeSecretKeyFile(const QString &path, const UpgradeSecretKey &secretKey, QString *error);
// Nothing and *error when the file is missing or does not hold one public key.
std::optional<QByteArray> readUpgradePublicKeyFile(const QString &path, QString *error);
// False and *error when the file is missing, malformed, or open to group or others.
bool readUpgradeSecretKeyFile(const QString &path, UpgradeSecretKey &secretKey, QString *error);

}  // namespace zq::client
