/*
 * Renders a table's rows as an SQL script through appendSqlScript and writes it as UTF-8 with CRLF
 * line ends. The dialog wrapper checks for a table name and for rows, asks for a file name, and
 * reports a write failure in a message box.
 */
#include "client/framework/com_jbzl.h"

#include "client/data/client_dataset.h"
#include "client/data/messages.h"
#include "client/data/services.h"
#include "client/framework/ui_context.h"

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
    // Succeeds only if the file opens and every byte is written; an existing file is truncated
    // first.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void exportTableScriptWithDialog(const UiContext &ui, QWidget *parent, const QString &caption, const QString &tableName,
                                 const ClientDataSet *rows)
{
    auto say = [&ui](const QString &text) {
        if (ui.messages)
            ui.messages->show({text, QString(), MessageIcon::None, MessageButton::Ok});
    };
    if (tableName.isEmpty()) {
        say(QStringLiteral("没有指定数据表的名称,数据不能导出为文本文件！"));
        return;
    }
    // rows only gate the export here; the script itself comes from the data module and tableName.
    if (!rows || !rows->isActive() || rows->isEmpty()) {
        say(QStringLiteral("没有数据,不能导出！"));
        return;
    }
    FileDialogRequest request;
    request.fileName = caption;
    request.filters = {QStringLiteral("文本文件(*.txt)")};
    request.selectedFilter = request.filters.first();
    const FileDialogAnswer answer = ui.files->saveFile(parent, request);
    // An empty path means the user cancelled the dialog, and nothing is reported.
    if (answer.path.isEmpty())
        return;
    // Always appended, even to a name that already ends so: the file keeps the name it always had.
    if (!writeTableScript(*ui.data, tableName, answer.path + QStringLiteral(".txt")))
        say(QStringLiteral("生成文件时发生错误，请确保文件路径正确且没被锁定!"));
}

}  // namespace zq::client
