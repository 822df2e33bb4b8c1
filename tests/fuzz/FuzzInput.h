#pragma once
// What the fuzz targets share: an input cut into fields, and a property check that
// stops the run with the property's name, so that libFuzzer keeps the input.
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, property)                                                        \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "property failed: %s\n  (%s, %s:%d)\n", property, #condition, \
                         __FILE__, __LINE__);                                                  \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// The first count - 1 fields end at a NUL byte; the last one is the rest, NUL bytes
// included. Missing fields are empty.
inline QList<QByteArray> SplitFields(const uint8_t *data, size_t size, int count)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> fields;
    qsizetype from = 0;
    while (fields.size() < count - 1) {
        const qsizetype nul = input.indexOf('\0', from);
        if (nul < 0)
            break;
        fields.append(input.mid(from, nul - from));
        from = nul + 1;
    }
    fields.append(input.mid(from));
    while (fields.size() < count)
        fields.append(QByteArray());
    return fields;
}

// Shown in a failure message: printable ASCII as it is, the rest escaped.
inline QByteArray Shown(const QByteArray &bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '\\')
            out += c;
        else
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
    }
    return out;
}

inline QByteArray Shown(const QString &text)
{
    return Shown(text.toUtf8());
}
