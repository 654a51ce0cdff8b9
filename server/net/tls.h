#pragma once
// TLS on the server's connections (OpenSSL 3): the server's certificate and key, and one
// connection's stream, encrypted or plain.
//
// The certificate is self-signed (ECDSA P-256) and made by the server itself in its data folder
// on first start: "ZqServer.crt" and "ZqServer.key" (0600, never logged or sent). Clients do not
// check it against an authority; they pin its fingerprint (the SHA-256 of the certificate) on
// first use (docs/protocol.md, "Transport").
#include <QByteArray>
#include <QString>
#include <memory>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;
typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace zq::net {

class TlsServerContext {
public:
    ~TlsServerContext();
    TlsServerContext(const TlsServerContext &) = delete;
    TlsServerContext &operator=(const TlsServerContext &) = delete;

    // The certificate and key of `folder`, made there first when neither exists (`*made` true).
    // One without the other, or files that do not load, are an error: never silently replaced,
    // since every client that pinned the certificate would refuse the new one.
    static std::shared_ptr<TlsServerContext> fromFolder(const QString &folder, bool *made, QString *error);
    // A certificate made in memory for this context only (tests; a server without a folder).
    static std::shared_ptr<TlsServerContext> ephemeral(QString *error);

    // "SHA256:" and the certificate's SHA-256 in upper-case hex pairs joined by ":".
    QString fingerprint() const { return fingerprint_; }
    SSL_CTX *context() const { return ctx_; }

    static QString certificateFileName();  // ZqServer.crt
    static QString keyFileName();          // ZqServer.key

private:
    TlsServerContext() = default;
    static std::shared_ptr<TlsServerContext> serving(X509 *cert, EVP_PKEY *key, QString *error);
    SSL_CTX *ctx_ = nullptr;
    QString fingerprint_;
};

// One accepted connection's byte stream: TLS once accept() succeeded, plain otherwise.
class ConnectionStream {
public:
    explicit ConnectionStream(int fd) : fd_(fd) {}
    ~ConnectionStream();
    ConnectionStream(const ConnectionStream &) = delete;
    ConnectionStream &operator=(const ConnectionStream &) = delete;

    // The TLS handshake on the (blocking) socket, at most `timeoutMs`; false with `error`.
    bool accept(const TlsServerContext &context, int timeoutMs, QString *error);
    bool encrypted() const { return ssl_ != nullptr; }
    QString protocol() const;  // "TLSv1.3", or "plain"

    // recv() and send() semantics: bytes read (0 at the end, -1 on an error), everything written.
    qint64 read(char *buffer, size_t size);
    bool writeAll(const QByteArray &data);
    // Bytes already decrypted and waiting: poll() would not report them.
    bool hasBuffered() const;
    // Ends TLS politely (close_notify) before the socket is shut down.
    void closeNotify();

private:
    int fd_;
    SSL *ssl_ = nullptr;
};

// What the first byte of a connection says: a TLS handshake record begins with 22 (0x16); a frame
// of this protocol begins with the high byte of its length, which is far smaller.
constexpr unsigned char kTlsHandshakeByte = 0x16;

}  // namespace zq::net
