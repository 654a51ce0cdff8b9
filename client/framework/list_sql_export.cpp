#include "client/framework/com_jbzl.h"

#include "client/data/services.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

namespace zq::client {

bool writeTableScript(TData &data, const QString &tableName, const QString &path)
{
    QStringList lines;
    appendSqlScript(data, tableName, lines);
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace zq::client
