#include "core/IniFileEncoding.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace ini {

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");
const QByteArray Utf16LeBom("\xFF\xFE");
const QByteArray Utf16BeBom("\xFE\xFF");

// Windows-1252 from 0x80 to 0x9F, where it is not Latin-1. Windows itself turns the
// five bytes the code page leaves undefined into the control characters of the same
// number: so do we, and no byte of the file is lost.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Every byte is a character: ASCII stays ASCII, so lines and their breaks are the
// same lines in the UTF-8 text.
QByteArray utf8FromWindows1252(QByteArrayView data)
{
    QString text(data.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : data) {
        const uchar byte = uchar(c);
        *out++ = QChar(byte >= 0x80 && byte < 0xA0 ? Windows1252High[byte - 0x80] : char16_t(byte));
    }
    return text.toUtf8();
}

QStringConverter::Encoding utf16Of(Encoding encoding)
{
    return encoding == Encoding::Utf16Le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
}

} // namespace

QByteArray encode(const Text &text)
{
    switch (text.encoding) {
    case Encoding::Utf8:
    case Encoding::Windows1252:
        return text.utf8;
    case Encoding::Utf8Bom:
        return Utf8Bom + text.utf8;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
        break;
    }
    QStringEncoder encoder(utf16Of(text.encoding), QStringConverter::Flag::WriteBom);
    return encoder(QString::fromUtf8(text.utf8));
}

// FF FE or FE FF: UTF-16, as Notepad saves "Unicode". A UTF-8 byte order mark says
// UTF-8 whatever follows. Without a mark, a file that is not UTF-8 from end to end
// comes from the Windows version, in Windows-1252: read as UTF-8, its "é" would come
// back as U+FFFD and a save would lose it for good.
Text decode(const QByteArray &data, bool forWriting)
{
    Text text;
    const bool little = data.startsWith(Utf16LeBom);
    if (little || data.startsWith(Utf16BeBom)) {
        text.encoding = little ? Encoding::Utf16Le : Encoding::Utf16Be;
        QStringDecoder decoder(utf16Of(text.encoding)); // drops the byte order mark
        const QString decoded = decoder(data);
        text.utf8 = decoded.toUtf8();
        // An odd last byte or half a surrogate pair would not survive a save.
        text.intact = !forWriting || (!decoder.hasError() && encode(text) == data);
    } else if (data.startsWith(Utf8Bom)) {
        text.encoding = Encoding::Utf8Bom;
        text.utf8 = data.sliced(Utf8Bom.size());
    } else if (QByteArrayView(data).isValidUtf8()) {
        text.utf8 = data;
    } else {
        text.encoding = Encoding::Windows1252;
        text.utf8 = utf8FromWindows1252(data);
    }
    return text;
}

} // namespace ini
