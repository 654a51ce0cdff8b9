/*
 * Builds the server's TLS identity and wraps each accepted socket in a byte stream that is either
 * TLS or plain. fromFolder loads the certificate and key from a data folder; when neither file
 * exists, it first makes a self-signed pair with makeCertificate and stores it with
 * writePrivateFile. ephemeral makes a pair that stays in memory. Both paths end in serving, which
 * builds one SSL_CTX with serverContext and records the certificate's SHA-256 fingerprint. A
 * ConnectionStream starts plain on its descriptor, and accept() runs the handshake under socket
 * timeouts. Only on success does it keep the SSL object that read, writeAll, hasBuffered and
 * closeNotify then go through.
 */
#include "server/net/tls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>

namespace zq::net {

namespace {

// The period is twenty spans of 366 days, added to the current time for notAfter in
// makeCertificate.
constexpr long kValiditySeconds = 20L * 366 * 24 * 3600;  // pinned, not checked: long enough to outlive the server

// Drains OpenSSL's per-thread error queue into the text: the first entry follows ": " and the rest
// follow "; ". With an empty queue the result is `what` alone. Callers that run ERR_clear_error
// before their call get only that call's errors here.
QString openSslError(const QString &what)
{
    QString text = what;
    unsigned long code;
    bool first = true;
    while ((code = ERR_get_error()) != 0) {
        // ERR_error_string_n cuts each message to fit the buffer and always NUL-terminates it.
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += (first ? QStringLiteral(": ") : QStringLiteral("; ")) + QString::fromLatin1(buffer);
        first = false;
    }
    return text;
}

// These deleters let unique_ptr free OpenSSL objects on every early return, so the failure paths
// of makeCertificate and fromFolder free nothing by hand.
struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509 *cert) const { X509_free(cert); }
};
struct BioFree {
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;
using Bio = std::unique_ptr<BIO, BioFree>;

// A self-signed certificate for a new ECDSA P-256 key, named after this machine.
bool makeCertificate(Pkey *keyOut, Cert *certOut, QString *error)
{
    // Either allocation may return null; both cases end with the queued OpenSSL errors in `error`.
    Pkey key(EVP_EC_gen("P-256"));
    Cert cert(X509_new());
    if (!key || !cert) {
        *error = openSslError(QStringLiteral("cannot make a key"));
        return false;
    }
    // Sixteen random bytes form the serial, so two certificates made here almost never share one.
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) {
        *error = openSslError(QStringLiteral("no random numbers"));
        return false;
    }
    serial[0] &= 0x7f;  // a positive number
    // BN_bin2bn reads the bytes big-endian. The BIGNUM is freed right after its value is copied
    // into the certificate's own integer, whether or not that copy succeeded.
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // The common name is "ZqServer " plus the host name, cut to 60 characters before UTF-8
    // encoding. This keeps it inside the length limit of a common name instead of making the whole
    // certificate fail.
    const QByteArray name = QStringLiteral("ZqServer %1").arg(QHostInfo::localHostName()).left(60).toUtf8();
    X509_NAME *subject = X509_get_subject_name(cert.get());
    // Version value 2 means X.509 v3, because the field counts from zero. notBefore is moved back
    // one day (86400 s), so a client whose clock runs slightly behind still accepts a certificate
    // made moments ago. The issuer is set to the subject and the certificate is signed with its
    // own key under SHA-256, which makes it self-signed. On any failure the outputs are left
    // untouched.
    if (!serialSet || X509_set_version(cert.get(), 2) != 1 || !X509_gmtime_adj(X509_getm_notBefore(cert.get()), -86400)
        || !X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds)
        || X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char *>(name.constData()), int(name.size()), -1,
                                      0)
            != 1
        || X509_set_issuer_name(cert.get(), subject) != 1 || X509_set_pubkey(cert.get(), key.get()) != 1
        || X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
        *error = openSslError(QStringLiteral("cannot make the certificate"));
        return false;
    }
    *keyOut = std::move(key);
    *certOut = std::move(cert);
    return true;
}

// Writes `data` to `path` as a new file of mode 0600, through a temporary name, so that a file of
// that name is always whole.
bool writePrivateFile(const QString &path, const QByteArray &data, QString *error)
{
    // Any temporary left by an interrupted run is removed first, because O_EXCL would otherwise
    // refuse to create it.
    const QString temporary = path + QStringLiteral(".new");
    const QByteArray native = QFile::encodeName(temporary);
    ::unlink(native.constData());
    // O_EXCL with O_NOFOLLOW refuses an existing file or symbolic link at the temporary name. The
    // data therefore only lands in a file this call created, with mode 0600 as narrowed by the
    // umask.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(temporary, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // write may write fewer bytes than asked, so the loop resumes at the offset and retries after
    // EINTR. Any other error, or a zero return, leaves `written` short of the size.
    qint64 written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // fsync runs before rename, so the name is never switched to data that is not yet on disk. A
    // short write or a failed fsync skips the rename altogether.
    const bool ok = written == data.size() && ::fsync(fd) == 0;
    ::close(fd);
    // rename replaces any file already at `path` in one step. On failure the temporary is removed,
    // and the message carries no errno text.
    if (!ok || ::rename(native.constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QStringLiteral("cannot write %1").arg(path);
        ::unlink(native.constData());
        return false;
    }
    return true;
}

// Runs one PEM writer into a memory BIO and copies out what it produced. An empty result stands
// for failure: either there is no BIO or the writer did not return 1. fromFolder tests for that
// with isEmpty. The bytes belong to the BIO, so they are copied before the BIO is freed on return.
QByteArray pem(const std::function<int(BIO *)> &write)
{
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1)
        return {};
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}

// X509_digest hashes the certificate's DER encoding. With SHA-256 that is 32 bytes, giving
// "SHA256:" and 32 upper-case hex pairs, e.g. "SHA256:AB:01:…". The result is empty if the digest
// fails.
QString fingerprintOf(X509 *cert)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &length) != 1)
        return {};
    return QStringLiteral("SHA256:")
        + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex(':').toUpper());
}

// TLS 1.2 is the lowest version accepted, and SSL_CTX_check_private_key makes sure the key belongs
// to the certificate. The context takes its own references to both, so callers may free theirs
// once this returns.
SSL_CTX *serverContext(X509 *cert, EVP_PKEY *key, QString *error)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 || SSL_CTX_use_certificate(ctx, cert) != 1
        || SSL_CTX_use_PrivateKey(ctx, key) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
        *error = openSslError(QStringLiteral("cannot set up TLS"));
        // SSL_CTX_free does nothing with null, so a failed SSL_CTX_new also ends here.
        SSL_CTX_free(ctx);
        return nullptr;
    }
    // Sessions are not resumed: one handshake per connection, and no ticket key to keep.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    // A client that closes without close_notify has simply gone: frames carry their own lengths, so a
    // cut-off stream is seen without TLS telling it.
    SSL_CTX_set_options(ctx,
                        SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE
                            | SSL_OP_IGNORE_UNEXPECTED_EOF);
    // An idle session keeps no record buffers (about 34 KiB each): they are taken again for the
    // next request.
    SSL_CTX_set_mode(ctx, SSL_MODE_AUTO_RETRY | SSL_MODE_RELEASE_BUFFERS);
    // The caller owns the context; a TlsServerContext frees it in its destructor.
    return ctx;
}

// Sets the same receive and send timeout on the socket. For example, 2500 ms becomes 2 s and
// 500000 µs. Passing 0 ms gives a zero timeval, which removes any limit. Failures of setsockopt
// are not reported.
void setTimeouts(int fd, int ms)
{
    timeval time{};
    time.tv_sec = ms / 1000;
    time.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &time, sizeof time);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &time, sizeof time);
}

}  // namespace

TlsServerContext::~TlsServerContext() { SSL_CTX_free(ctx_); }

QString TlsServerContext::certificateFileName() { return QStringLiteral("ZqServer.crt"); }

QString TlsServerContext::keyFileName() { return QStringLiteral("ZqServer.key"); }

// There are three cases. With both files present, they are loaded. With neither, a pair is made
// and written first. With only one, the call fails with a message naming both paths. `made` may be
// null and stays false unless a pair was written here; `error` must not be null.
std::shared_ptr<TlsServerContext> TlsServerContext::fromFolder(const QString &folder, bool *made, QString *error)
{
    if (made)
        *made = false;
    const QString certPath = QDir(folder).filePath(certificateFileName());
    const QString keyPath = QDir(folder).filePath(keyFileName());
    const bool haveCert = QFileInfo::exists(certPath);
    const bool haveKey = QFileInfo::exists(keyPath);
    if (haveCert != haveKey) {
        *error = QStringLiteral("%1 is there without %2. The clients know the server by its certificate: put the "
                                "missing file back, or remove both to have a new pair made (every client must then "
                                "be told the new fingerprint)")
                     .arg(haveCert ? certPath : keyPath, haveCert ? keyPath : certPath);
        return nullptr;
    }
    if (!haveCert) {
        Pkey key;
        Cert cert;
        if (!makeCertificate(&key, &cert, error))
            return nullptr;
        // The key's PEM is written without a cipher or password; its only protection is the 0600
        // mode given by writePrivateFile.
        const QByteArray keyPem = pem(
            [&](BIO *bio) { return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
        const QByteArray certPem = pem([&](BIO *bio) { return PEM_write_bio_X509(bio, cert.get()); });
        if (keyPem.isEmpty() || certPem.isEmpty()) {
            *error = openSslError(QStringLiteral("cannot write the key"));
            return nullptr;
        }
        // The key first: a certificate is never there without its key.
        if (!writePrivateFile(keyPath, keyPem, error) || !writePrivateFile(certPath, certPem, error)) {
            // If the certificate write fails after the key was written, the key is removed too.
            // The folder then holds neither file, so the next start makes a fresh pair instead of
            // stopping on one file without the other.
            QFile::remove(keyPath);
            return nullptr;
        }
        if (made)
            *made = true;
    }
    // Even a pair made just above is read back from disk, so new and existing pairs load the same
    // way. The "e" flag opens the file with close-on-exec, which is a glibc extension.
    const QByteArray certNative = QFile::encodeName(certPath);
    const QByteArray keyNative = QFile::encodeName(keyPath);
    FILE *certFile = std::fopen(certNative.constData(), "re");
    Cert cert(certFile ? PEM_read_X509(certFile, nullptr, nullptr, nullptr) : nullptr);
    if (certFile)
        std::fclose(certFile);
    FILE *keyFile = std::fopen(keyNative.constData(), "re");
    Pkey key(keyFile ? PEM_read_PrivateKey(keyFile, nullptr, nullptr, nullptr) : nullptr);
    if (keyFile)
        std::fclose(keyFile);
    // The message names the certificate if it failed to load, otherwise the key.
    if (!cert || !key) {
        *error = openSslError(QStringLiteral("cannot read %1").arg(!cert ? certPath : keyPath));
        return nullptr;
    }
    // serving takes its own references, so the unique_ptrs here can free their copies on return.
    return serving(cert.get(), key.get(), error);
}

// A context serving `cert` with `key`.
std::shared_ptr<TlsServerContext> TlsServerContext::serving(X509 *cert, EVP_PKEY *key, QString *error)
{
    // Only a fully configured context is wrapped. The fingerprint is computed once here, and
    // fingerprint() returns it afterwards. The constructor is private, so new is used rather than
    // make_shared.
    SSL_CTX *ctx = serverContext(cert, key, error);
    if (!ctx)
        return nullptr;
    std::shared_ptr<TlsServerContext> context(new TlsServerContext);
    context->ctx_ = ctx;
    context->fingerprint_ = fingerprintOf(cert);
    return context;
}

// Works like fromFolder's making path, but nothing touches disk, and each call gives a new key and
// fingerprint.
std::shared_ptr<TlsServerContext> TlsServerContext::ephemeral(QString *error)
{
    Pkey key;
    Cert cert;
    if (!makeCertificate(&key, &cert, error))
        return nullptr;
    return serving(cert.get(), key.get(), error);
}

// SSL_free does nothing with null, so a stream that stayed plain frees nothing. The descriptor fd_
// is not closed here.
ConnectionStream::~ConnectionStream() { SSL_free(ssl_); }

// Timeouts cover only SSL_accept. A client that stalls makes the blocking socket's recv or send
// fail with EAGAIN or EWOULDBLOCK after timeoutMs. The timeouts are cleared right after, so later
// reads wait without limit. The SSL object is kept only on success; otherwise it is freed and the
// stream stays plain.
bool ConnectionStream::accept(const TlsServerContext &context, int timeoutMs, QString *error)
{
    SSL *ssl = SSL_new(context.context());
    if (!ssl || SSL_set_fd(ssl, fd_) != 1) {
        SSL_free(ssl);
        *error = openSslError(QStringLiteral("cannot start TLS"));
        return false;
    }
    setTimeouts(fd_, timeoutMs);
    // Clearing the queue first means SSL_get_error and openSslError see only this handshake's
    // errors.
    ERR_clear_error();
    const int accepted = SSL_accept(ssl);
    setTimeouts(fd_, 0);
    if (accepted != 1) {
        // A timeout is reported in whole seconds, e.g. a timeoutMs of 2500 prints "2 s".
        const int reason = SSL_get_error(ssl, accepted);
        *error = reason == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK)
            ? QStringLiteral("the TLS handshake did not finish within %1 s").arg(timeoutMs / 1000)
            : openSslError(QStringLiteral("TLS handshake failed"));
        SSL_free(ssl);
        return false;
    }
    ssl_ = ssl;
    return true;
}

QString ConnectionStream::protocol() const
{
    // The name is the negotiated version, such as "TLSv1.2" or "TLSv1.3".
    return ssl_ ? QString::fromLatin1(SSL_get_version(ssl_)) : QStringLiteral("plain");
}

// A plain stream reads straight from recv. With TLS, the size is clamped to INT_MAX because
// SSL_read takes an int. A close_notify (SSL_ERROR_ZERO_RETURN) reads as 0, like recv's end of
// stream.
qint64 ConnectionStream::read(char *buffer, size_t size)
{
    if (!ssl_)
        return ::recv(fd_, buffer, size, 0);
    ERR_clear_error();
    const int n = SSL_read(ssl_, buffer, int(qMin<size_t>(size, INT_MAX)));
    if (n > 0)
        return n;
    const int reason = SSL_get_error(ssl_, n);
    if (reason == SSL_ERROR_ZERO_RETURN)
        return 0;
    if (reason == SSL_ERROR_SYSCALL && errno == 0)
        return 0;  // the peer closed without close_notify
    // Any other failure, a receive timeout included, returns -1. errno is set to EPROTO only when
    // it is still 0.
    if (errno == 0)
        errno = EPROTO;
    return -1;
}

// The plain path sends until every byte is out and retries after EINTR. MSG_NOSIGNAL makes a
// closed peer fail with EPIPE instead of raising SIGPIPE. The TLS path continues from the offset
// SSL_write_ex reports, and any failure returns false with the rest unsent.
bool ConnectionStream::writeAll(const QByteArray &data)
{
    if (!ssl_) {
        const char *p = data.constData();
        size_t left = size_t(data.size());
        while (left > 0) {
            const ssize_t n = ::send(fd_, p, left, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            p += n;
            left -= size_t(n);
        }
        return true;
    }
    qint64 offset = 0;
    while (offset < data.size()) {
        ERR_clear_error();
        size_t written = 0;
        if (SSL_write_ex(ssl_, data.constData() + offset, size_t(data.size() - offset), &written) != 1)
            return false;
        offset += qint64(written);
    }
    return true;
}

// SSL_pending counts bytes of an already-processed record, so true means the next read returns
// without touching the socket.
bool ConnectionStream::hasBuffered() const { return ssl_ && SSL_pending(ssl_) > 0; }

// Sends close_notify through a single SSL_shutdown without waiting for the peer's reply, and
// ignores its result. Plain streams send nothing.
void ConnectionStream::closeNotify()
{
    if (ssl_) {
        ERR_clear_error();
        SSL_shutdown(ssl_);
    }
}

}  // namespace zq::net
