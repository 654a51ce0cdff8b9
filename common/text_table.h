#pragma once
// Rows as the command-line tools print them: a header line, a rule, then the rows, columns padded
// to their widest cell and separated by " | " (the last column unpadded). Widths count East Asian
// wide characters as two terminal columns, so Chinese names line up.
//
//   out << formatTextTable({"BH", "Status"}, {{"A01", "空闲"}});
//   BH  | Status
//   ----+-------
//   A01 | 空闲
#include <QString>
#include <QStringList>
#include <QVector>

namespace zq {

// Terminal columns `text` takes.
int terminalWidth(const QString &text);

QString formatTextTable(const QStringList &header, const QVector<QStringList> &rows);

}  // namespace zq
