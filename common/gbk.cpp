#include "common/gbk.h"

#include <QStringEncoder>

namespace zq {

QByteArray gbkBytes(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    // Character by character, so that one GBK cannot write becomes a single "?" instead of
    // whatever substitute the converter picks.
    QStringEncoder encoder("GBK");
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QStringView character = text.mid(i, length);
        i += length;
        if (character.size() == 1 && character[0].unicode() < 0x80) {
            bytes += static_cast<char>(character[0].unicode());
            continue;
        }
        encoder.resetState();
        const QByteArray encoded = encoder.encode(character);
        const bool written = !encoder.hasError() && !encoded.isEmpty() && encoded != "\x1a";
        bytes += written ? encoded : QByteArray("?");
    }
    return bytes;
}

}  // namespace zq
