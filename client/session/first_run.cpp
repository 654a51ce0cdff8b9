/*
 * Handles a client's first start. prepare treats a missing system folder as a first run, opens the
 * home page and creates the folder. loadDemoData acts only after that, in the same object. It
 * sends each non-blank line of the demo file as a statement, then deletes the file and clears the
 * flag, so the data loads at most once.
 */
#include "client/session/first_run.h"

#include "client/data/services.h"
#include "client/session/client_folder.h"
#include "client/session/desktop_services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace zq::client {

FirstRunPreparation::FirstRunPreparation(const ClientFolder &folder, DesktopServices *desktop, const QString &homePage)
    : m_folder(folder), m_desktop(desktop), m_homePage(homePage)
{}

bool FirstRunPreparation::prepare()
{
    // Once the folder exists, a later call on this object still reports the first run it found
    // earlier.
    if (QFileInfo(m_folder.systemFolderPath()).isDir())
        return m_firstRun;
    m_firstRun = true;
    if (m_desktop)
        m_desktop->openUrl(m_homePage);
    QDir().mkpath(m_folder.systemFolderPath());
    return true;
}

FirstRunPreparation::DemoData FirstRunPreparation::loadDemoData(TData &data)
{
    if (!m_firstRun)
        return DemoData::NotNeeded;
    QFile file(m_folder.demoDataPath());
    if (!file.exists())
        return DemoData::NotNeeded;
    // Unreadable keeps both the file and the flag.
    if (!file.open(QIODevice::ReadOnly))
        return DemoData::Unreadable;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(file.readAll());
    if (file.error() != QFileDevice::NoError || utf8.hasError())
        return DemoData::Unreadable;
    file.close();
    // Splitting on '\n' and chopping a trailing '\r' reads files with either line ending.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // A line the server refuses is passed over without a message.
        static_cast<void>(executeStatement(data, line));
    }
    QFile::remove(m_folder.demoDataPath());
    m_firstRun = false;
    return DemoData::Loaded;
}

}  // namespace zq::client
