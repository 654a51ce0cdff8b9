#include "client/framework/safe_application.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"

#include <QtGlobal>
#include <exception>

namespace zq::client {

namespace {

void tell(Messages *messages, const QString &reason)
{
    if (messages)
        messages->error(reason);
    else
        qCritical("%s", qUtf8Printable(reason));
}

// Tells the failure that escaped and answers false; anything that is no failure of ours goes on
// as before.
bool tellEscaped(Messages *messages, const std::exception_ptr &escaped)
{
    try {
        std::rethrow_exception(escaped);
    } catch (const AbortOperation &) {
    } catch (const DataError &error) {
        tell(messages, error.message());
    } catch (const std::exception &error) {
        tell(messages, QString::fromUtf8(error.what()));
    }
    return false;
}

// The handler that failed under the last net is gone; a wait cursor it set would otherwise stay
// for good. (A window's step unwinds its own wait cursor.)
bool tellEscapedEvent(Messages *messages, const std::exception_ptr &escaped)
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    return tellEscaped(messages, escaped);
}

}  // namespace

bool runGuarded(Messages *messages, const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (...) {
        return tellEscaped(messages, std::current_exception());
    }
}

bool deliverGuarded(Messages *messages, const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (...) {
        return tellEscapedEvent(messages, std::current_exception());
    }
}

SafeApplication::SafeApplication(int &argc, char **argv) : QApplication(argc, argv) {}

// Every event of the program passes here: the guard costs nothing until something is thrown.
bool SafeApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        return tellEscapedEvent(m_messages, std::current_exception());
    }
}

}  // namespace zq::client
