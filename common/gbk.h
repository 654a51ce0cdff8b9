#pragma once
// Text in GBK (code page 936), the encoding of the receipt printer and of the mnemonic code's
// walk over a name: a Chinese character takes two bytes, ASCII one; a character GBK cannot
// write becomes a single "?", as code page 936 conversions have always done.
#include <QByteArray>
#include <QStringView>

namespace zq {

QByteArray gbkBytes(QStringView text);

}  // namespace zq
