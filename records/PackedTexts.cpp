/*
 * Turns a value text into a 64-bit code and back. Short texts made only of alphabet characters sit
 * in the code itself, first character lowest; any other goes to a list, with a hash giving each
 * distinct text one number. Codes that name kept texts hold only until clear.
 */
#include "PackedTexts.h"

namespace {
// Four-bit codes 1..15; 0 ends the text. A code whose lowest four bits are 0 but which is not
// 0 names a kept text: (code >> 4) - 1.
constexpr char alphabet[] = "\0"
                            "0123456789+-.E ";
constexpr int maxPacked = 16;

int codeOf(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return 1 + (u - '0');
    switch (u) {
    case '+':
        return 11;
    case '-':
        return 12;
    case '.':
        return 13;
    case 'E':
        return 14;
    case ' ':
        return 15;
    }
    return 0;
}
} // namespace

quint64 PackedTexts::pack(const QString &text)
{
    if (text.size() <= maxPacked) {
        quint64 code = 0;
        int i = 0;
        for (; i < text.size(); ++i) {
            const int c = codeOf(text.at(i));
            if (!c)
                break;
            // "-1.2" has the codes 12, 2, 13, 3 and packs to 0x3D2C.
            code |= quint64(c) << (4 * i);
        }
        if (i == text.size())
            return code;
    }
    auto it = otherIds.constFind(text);
    if (it == otherIds.constEnd()) {
        it = otherIds.insert(text, others.size());
        others.append(text);
    }
    // The first kept text gets 16. Its low four bits are 0, which no packed text shows, as a first
    // character's code is at least 1; the empty text packs to plain 0.
    return quint64(it.value() + 1) << 4;
}

QString PackedTexts::unpack(quint64 code) const
{
    if (code && !(code & 0xF))
        return others.value(int((code >> 4) - 1));
    QChar chars[maxPacked];
    int n = 0;
    for (; n < maxPacked && code; ++n, code >>= 4)
        chars[n] = QLatin1Char(alphabet[code & 0xF]);
    return QString(chars, n);
}

void PackedTexts::clear()
{
    others.clear();
    otherIds.clear();
}

qint64 PackedTexts::bytes() const
{
    qint64 n = others.capacity() * qint64(sizeof(QString)) + otherIds.capacity() * 32;
    for (const QString &s : others)
        n += 32 + 2 * s.capacity();
    return n;
}
