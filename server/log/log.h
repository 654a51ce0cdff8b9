#pragma once
// The server's log. Every server library logs through a Qt logging category of its own
// (zq.net, zq.module, zq.providers, zq.db, zq.server: see each folder's logging.h); the sink
// below turns every message into one line on stderr and, when asked, in a file:
//
//   2025-03-07 13:45:00.123 info    zq.net      #3 127.0.0.1:52144  session opened
//
// "#3 127.0.0.1:52144" names the connection whose thread logged the line (ThreadContext).
// What is never logged: passwords, password hashes, tokens, the database password, the
// arguments of a method call. Line breaks and other control characters in a message are
// escaped, so a value a client sent cannot forge a line.
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace zq::log {

// While one exists, every line logged on this thread names `label` (the connection it serves).
class ThreadContext {
public:
    explicit ThreadContext(const QString &label);
    ~ThreadContext();
    ThreadContext(const ThreadContext &) = delete;
    ThreadContext &operator=(const ThreadContext &) = delete;

private:
    QString previous_;
};

// The label of the innermost ThreadContext of this thread; empty when none.
QString threadContext();

// One line of the log (without the line break).
QString formatLine(const QDateTime &when, QtMsgType type, const char *category, const QString &context,
                   const QString &message);

// At most `maxChars` characters of a text the log quotes (a statement, a client's value), with
// the full length after the cut.
QString clipped(const QString &text, int maxChars = 300);

struct SinkOptions {
    bool toStderr = true;
    QString filePath;  // appended to (created with owner-only permissions); empty: no file
};

// Qt's message handler for the life of the object: every message of the process, one line
// each, to the destinations of `options`. One sink at a time; the handler it replaced comes
// back when it goes.
class Sink {
public:
    // Null (with `error`) when the file cannot be opened for appending.
    static std::unique_ptr<Sink> open(const SinkOptions &options, QString *error);
    ~Sink();
    Sink(const Sink &) = delete;
    Sink &operator=(const Sink &) = delete;

    QString filePath() const;

private:
    Sink();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zq::log
