#pragma once
// Settings file location and the encodings of the values stored in it.
#include <QString>

// The program's path with its extension replaced by ".ini" (added when it has none).
QString SettingsFilePath(const QString &programPath);

// The alphabet of the password scrambling, each of A-Z a-z 0-9, space and hyphen once.
// Changing it makes every password already stored unreadable.
constexpr char ScrambleAlphabet[] =
    "pkceEK 8jbCiYudR9ISqnNoZ42g0fGl6hyPAUM1vLF5xWaDHmT-sOBV73wtXJzQr";

// Swaps each alphabet character with the one half the alphabet away; other
// characters are kept. Applying it twice gives the text back. This only keeps the
// password from being read at a glance in the file; it is no protection.
QString ScramblePassword(const QString &text);

// The "hide sender" box from its stored value: an integer (decimal, or hexadecimal
// after "0x"), checked when not 0; defaultValue when the value is not an integer.
bool ParseHideSender(const QString &value, bool defaultValue);

QString HideSenderValue(bool checked);
