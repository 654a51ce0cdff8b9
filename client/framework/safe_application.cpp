#include "client/framework/safe_application.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"

#include <QtGlobal>
#include <exception>

namespace zq::client {

namespace {

void tell(Messages *messages, const QString &reason)
{
    // The handler that failed is gone; a wait cursor it set would otherwise stay for good.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (messages)
        messages->error(reason);
    else
        qCritical("%s", qUtf8Printable(reason));
}

}  // namespace

bool deliverGuarded(Messages *messages, const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (const AbortOperation &) {
        return false;
    } catch (const DataError &error) {
        tell(messages, error.message());
    } catch (const std::exception &error) {
        tell(messages, QString::fromUtf8(error.what()));
    }
    return false;
}

SafeApplication::SafeApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool SafeApplication::notify(QObject *receiver, QEvent *event)
{
    return deliverGuarded(m_messages, [&] { return QApplication::notify(receiver, event); });
}

}  // namespace zq::client
