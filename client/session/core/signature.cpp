/*
 * Signs and verifies client builds with libsodium's multi-part Ed25519, and reads and writes the
 * key files. signUpgrade and verifyUpgrade both run hashRelease, which feeds the same release
 * statement into a fresh state, so a signature verifies only when product, version, file name and
 * bytes all match. The key-file writers refuse to replace an existing file. The readers accept
 * exactly one hexadecimal line, and the secret one only from a regular file closed to group and
 * others whose public half follows from its seed. Secret bytes in buffers, the hashing state and a
 * rejected key are wiped with sodium_memzero.
 */
#include "client/session/core/signature.h"

#include <QFile>
#include <QIODevice>

#include <sodium.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zq::client {

namespace {

// Sets the statement apart from anything else the same key might ever sign.
constexpr char kReleaseContext[] = "ZqClient upgrade release 1";
// Size of each read from the program device; the build is hashed piece by piece, so memory use
// stays at this size whatever the file's length.
constexpr qint64 kReadPiece = 64 * 1024;
// A key file is a few lines; anything much larger is not one.
constexpr qint64 kMaxKeyFileBytes = 4096;

// sodium_init() returns 1 when already initialised, so any non-negative result means ready, and
// each entry point may call this again.
bool sodiumReady() { return sodium_init() >= 0; }

// Most significant byte first, filled from the last byte backwards: 300 in four bytes gives 00 00
// 01 2C.
void appendBigEndian(unsigned char *out, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(value & 0xff);
        value >>= 8;
    }
}

void updateWithText(crypto_sign_state &state, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    unsigned char length[4];
    // The length prefix keeps the texts apart: "ab" then "c" hashes differently from "a" then
    // "bc".
    appendBigEndian(length, quint64(utf8.size()), 4);
    crypto_sign_update(&state, length, sizeof length);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char *>(utf8.constData()), quint64(utf8.size()));
}

// Feeds the release statement into the state: context, the three texts (each after its length),
// the bytes, and their count last, so the device may be read as a stream.
bool hashRelease(crypto_sign_state &state, const UpgradeRelease &release, QIODevice &program, QString *error)
{
    crypto_sign_init(&state);
    // sizeof takes the whole array, so the context's terminating NUL is hashed too, the same way
    // for signer and verifier.
    crypto_sign_update(&state, reinterpret_cast<const unsigned char *>(kReleaseContext), sizeof kReleaseContext);
    updateWithText(state, release.productName);
    updateWithText(state, release.version);
    updateWithText(state, release.fileName);
    if (!program.isOpen() || !program.isReadable()) {
        if (error)
            *error = QStringLiteral("the program file is not open for reading");
        return false;
    }
    QByteArray piece(kReadPiece, Qt::Uninitialized);
    quint64 total = 0;
    for (;;) {
        const qint64 got = program.read(piece.data(), piece.size());
        if (got < 0) {
            if (error)
                *error = program.errorString();
            return false;
        }
        // A read of 0 bytes ends the stream; a negative one aborts with no signature.
        if (got == 0)
            break;
        crypto_sign_update(&state, reinterpret_cast<const unsigned char *>(piece.constData()), quint64(got));
        total += quint64(got);
    }
    unsigned char count[8];
    appendBigEndian(count, total, 8);
    // Eight bytes, big-endian: a total of 70000 bytes is hashed as 00 00 00 00 00 01 11 70.
    crypto_sign_update(&state, count, sizeof count);
    return true;
}

// The one line of hexadecimal text of a key file, comment lines and blanks aside.
QByteArray keyLine(const QByteArray &content)
{
    QByteArray found;
    for (const QByteArray &raw : content.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // A second key line makes the result empty, which decodeHex then rejects because its size
        // is not twice the key length.
        if (!found.isEmpty())
            return {};
        found = line;
    }
    return found;
}

// Strict: exactly the expected number of bytes, hexadecimal digits only.
bool decodeHex(const QByteArray &hex, unsigned char *out, size_t bytes)
{
    if (size_t(hex.size()) != bytes * 2)
        return false;
    size_t written = 0;
    const char *end = nullptr;
    // With no characters to ignore, sodium_hex2bin stops at the first non-hex digit; requiring
    // every byte written and `end` at the text's end rejects such a stop.
    return sodium_hex2bin(out, bytes, hex.constData(), size_t(hex.size()), nullptr, &written, &end) == 0
        && written == bytes && end == hex.constData() + hex.size();
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // write() may take fewer bytes than asked; the loop advances past what it took and retries
        // after a signal interrupts it (EINTR).
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Reads errno, so it has to run right after the failing call, before close() or anything else can
// change it.
QString systemError(const QString &path)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

UpgradeSecretKey::UpgradeSecretKey() = default;

UpgradeSecretKey::~UpgradeSecretKey() { sodium_memzero(m_bytes.data(), m_bytes.size()); }

QByteArray UpgradeSecretKey::publicKey() const
{
    // The key is laid out as seed then public key, so the public half starts at 64 − 32 = 32.
    return QByteArray(reinterpret_cast<const char *>(m_bytes.data())
                          + (kUpgradeSecretKeyBytes - kUpgradePublicKeyBytes),
                      kUpgradePublicKeyBytes);
}

QByteArray generateUpgradeKeyPair(UpgradeSecretKey &secretKey)
{
    if (!sodiumReady())
        return {};
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey.data());
    return QByteArray(reinterpret_cast<const char *>(publicKey), sizeof publicKey);
}

std::optional<QByteArray> signUpgrade(const UpgradeSecretKey &secretKey, const UpgradeRelease &release,
                                      QIODevice &program, QString *error)
{
    if (!sodiumReady()) {
        if (error)
            *error = QStringLiteral("libsodium could not be initialised");
        return std::nullopt;
    }
    crypto_sign_state state;
    if (!hashRelease(state, release, program, error))
        return std::nullopt;
    QByteArray signature(kUpgradeSignatureBytes, Qt::Uninitialized);
    crypto_sign_final_create(&state, reinterpret_cast<unsigned char *>(signature.data()), nullptr, secretKey.data());
    sodium_memzero(&state, sizeof state);
    return signature;
}

bool verifyUpgrade(const QByteArray &trustedPublicKey, const UpgradeRelease &release, QIODevice &program,
                   const QByteArray &signature)
{
    // Wrong sizes are refused before hashRelease runs, so such a call reads nothing from the
    // device and leaves its position unchanged.
    if (trustedPublicKey.size() != kUpgradePublicKeyBytes || signature.size() != kUpgradeSignatureBytes
        || !sodiumReady())
        return false;
    crypto_sign_state state;
    if (!hashRelease(state, release, program, nullptr))
        return false;
    // The final step wants a writable signature buffer.
    QByteArray signatureCopy = signature;
    return crypto_sign_final_verify(&state, reinterpret_cast<unsigned char *>(signatureCopy.data()),
                                    reinterpret_cast<const unsigned char *>(trustedPublicKey.constData()))
        == 0;
}

bool writeUpgradePublicKeyFile(const QString &path, const QByteArray &publicKey, QString *error)
{
    if (publicKey.size() != kUpgradePublicKeyBytes) {
        *error = QStringLiteral("not a public key");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // A comment line, then 64 hexadecimal characters for the 32 bytes: the layout
    // readUpgradePublicKeyFile expects.
    const QByteArray text = "# ZqClient upgrade publisher key (Ed25519, public)\n" + publicKey.toHex() + '\n';
    if (file.write(text) != text.size() || !file.flush()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool writeUpgradeSecretKeyFile(const QString &path, const UpgradeSecretKey &secretKey, QString *error)
{
    const QByteArray nativePath = QFile::encodeName(path);
    // O_EXCL fails when the path exists, and O_NOFOLLOW keeps a symbolic link at the path from
    // being followed, so the key lands only in a file this call creates.
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = systemError(path);
        return false;
    }
    // The mode given to open() is narrowed by the umask, never widened; this states it outright.
    bool ok = ::fchmod(fd, 0600) == 0;
    static constexpr char kHeader[] = "# ZqClient upgrade publisher key (Ed25519, SECRET: keep this file 0600)\n";
    // 128 hex digits plus the NUL that sodium_bin2hex writes; only the digits (size − 1) reach the
    // file.
    std::array<char, kUpgradeSecretKeyBytes * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), secretKey.data(), kUpgradeSecretKeyBytes);
    // Each step runs only while the previous ones succeeded, and fsync flushes the bytes to
    // storage before success is reported.
    ok = ok && writeAll(fd, kHeader, sizeof kHeader - 1) && writeAll(fd, hex.data(), hex.size() - 1)
        && writeAll(fd, "\n", 1) && ::fsync(fd) == 0;
    if (!ok)
        *error = systemError(path);
    sodium_memzero(hex.data(), hex.size());
    ::close(fd);
    // A failed write leaves a partial file; removing it lets a later attempt create the path again
    // despite O_EXCL.
    if (!ok)
        ::unlink(nativePath.constData());
    return ok;
}

std::optional<QByteArray> readUpgradePublicKeyFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // Only the first 4096 bytes are read, so a larger file is judged by its start alone.
    const QByteArray line = keyLine(file.read(kMaxKeyFileBytes));
    QByteArray key(kUpgradePublicKeyBytes, Qt::Uninitialized);
    if (!decodeHex(line, reinterpret_cast<unsigned char *>(key.data()), size_t(key.size()))) {
        *error = QStringLiteral("%1: not a public key file").arg(path);
        return std::nullopt;
    }
    return key;
}

bool readUpgradeSecretKeyFile(const QString &path, UpgradeSecretKey &secretKey, QString *error)
{
    if (!sodiumReady()) {
        *error = QStringLiteral("libsodium could not be initialised");
        return false;
    }
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = systemError(path);
        return false;
    }
    struct stat status {};
    // fstat on the open descriptor checks the very file that will be read, not whatever the path
    // names afterwards.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = QStringLiteral("%1: not a regular file").arg(path);
        ::close(fd);
        return false;
    }
    // Any group or other permission bit refuses the file: mode 0640 is refused and reported as
    // "0640" (octal, four digits, zero-padded).
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        *error = QStringLiteral("%1: the secret key file is open to group or others (mode %2); it must be 0600")
                     .arg(path)
                     .arg(status.st_mode & 0777, 4, 8, QLatin1Char('0'));
        ::close(fd);
        return false;
    }
    std::array<char, kMaxKeyFileBytes> buffer{};
    size_t used = 0;
    bool readOk = true;
    // Reads until end of file, an error or a full buffer, retrying after EINTR; bytes past 4096
    // are never read.
    while (used < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            readOk = false;
        if (n <= 0)
            break;
        used += size_t(n);
    }
    ::close(fd);

    bool ok = false;
    if (!readOk) {
        *error = systemError(path);
    } else {
        // The hexadecimal line is found in place, so the key's text is not copied elsewhere.
        const char *line = nullptr;
        size_t lineLength = 0;
        int keyLines = 0;
        size_t start = 0;
        while (start < used) {
            size_t end = start;
            while (end < used && buffer[end] != '\n')
                ++end;
            size_t first = start;
            size_t last = end;
            while (first < last && std::isspace(static_cast<unsigned char>(buffer[first])))
                ++first;
            while (last > first && std::isspace(static_cast<unsigned char>(buffer[last - 1])))
                --last;
            // Every non-blank line not starting with "#" is counted; the last one found is kept,
            // but more than one fails below.
            if (last > first && buffer[first] != '#') {
                line = buffer.data() + first;
                lineLength = last - first;
                ++keyLines;
            }
            start = end + 1;
        }
        size_t written = 0;
        const char *hexEnd = nullptr;
        // A 64-byte key must be exactly 128 hex digits on the single key line, all of them
        // consumed by sodium_hex2bin.
        ok = keyLines == 1 && lineLength == size_t(kUpgradeSecretKeyBytes) * 2
            && sodium_hex2bin(secretKey.data(), kUpgradeSecretKeyBytes, line, lineLength, nullptr, &written, &hexEnd)
                == 0
            && written == size_t(kUpgradeSecretKeyBytes) && hexEnd == line + lineLength;
        if (ok) {
            // The key's two halves must belong together: the public half follows from the seed.
            unsigned char derivedPublic[crypto_sign_PUBLICKEYBYTES];
            unsigned char derivedSecret[crypto_sign_SECRETKEYBYTES];
            // The first 32 bytes are the seed; deriving the pair from it and comparing all 64
            // bytes rejects a file whose public half was altered or taken from another key.
            crypto_sign_seed_keypair(derivedPublic, derivedSecret, secretKey.data());
            ok = sodium_memcmp(derivedSecret, secretKey.data(), crypto_sign_SECRETKEYBYTES) == 0;
            sodium_memzero(derivedSecret, sizeof derivedSecret);
        }
        if (!ok)
            *error = QStringLiteral("%1: not a secret key file").arg(path);
    }
    // The whole buffer is wiped whatever the outcome, since it held the key's hexadecimal text.
    sodium_memzero(buffer.data(), buffer.size());
    // On any failure the partly decoded key is wiped, so the caller is never left holding half a
    // key.
    if (!ok)
        sodium_memzero(secretKey.data(), kUpgradeSecretKeyBytes);
    return ok;
}

}  // namespace zq::client
