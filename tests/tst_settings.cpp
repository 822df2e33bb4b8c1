/*
 * Checks, without a GUI, the free functions of the settings code: the settings path derived from
 * the program path, the choice between a file beside the program and one in the user's
 * configuration folder, the password scrambling and the parsing of the HideSender value. Each slot
 * with a _data twin runs once per row that the twin adds, fetching its columns by name. The
 * location test changes HOME and XDG_CONFIG_HOME for one row and restores them through a scope
 * guard, so later rows and tests see the environment they started with.
 */
#include "core/Settings.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void settingsFilePath_data();
    void settingsFilePath();
    void settingsFileLocation_data();
    void settingsFileLocation();
    void alphabetHoldsEachCharacterOnce();
    void scrambleKeepsStoredPasswords();
    void scrambleMovesEveryAlphabetCharacter();
    void scrambleRoundTrip_data();
    void scrambleRoundTrip();
    void scrambleLeavesOutsideCharacters();
    void parseHideSender_data();
    void parseHideSender();
    void hideSenderValueReadsBack();
};

void TestSettings::settingsFilePath_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");
    QTest::newRow("extension replaced") << "C:/Tools/zirired.exe" << "C:/Tools/zirired.ini";
    QTest::newRow("extension added when none") << "/opt/zirired/zirired" << "/opt/zirired/zirired.ini";
    // The dot in "z.d" belongs to a folder, so the file name "zirired" has no extension and ".ini"
    // is appended.
    QTest::newRow("dot in folder name is no extension") << "/opt/z.d/zirired" << "/opt/z.d/zirired.ini";
    // Only the text after the last dot of the file name is replaced: ".bin" goes and ".1.0" stays.
    QTest::newRow("only the last extension") << "/opt/zirired.1.0.bin" << "/opt/zirired.1.0.ini";
    // The extension is replaced whatever its case, and the new one is written as lower-case
    // ".ini".
    QTest::newRow("upper-case extension") << "C:/ZIRIRED.EXE" << "C:/ZIRIRED.ini";
    // A trailing dot counts as an empty extension, so "zirired." becomes "zirired.ini" and not
    // "zirired..ini".
    QTest::newRow("name ending with a dot") << "/opt/zirired." << "/opt/zirired.ini";
    QTest::newRow("bare file name") << "zirired.exe" << "zirired.ini";
}

void TestSettings::settingsFilePath()
{
    QFETCH(QString, program);
    QFETCH(QString, expected);
    QCOMPARE(::settingsFilePath(program), expected);
}

void TestSettings::settingsFileLocation_data()
{
    QTest::addColumn<bool>("installed");     // the program in the install folder
    QTest::addColumn<bool>("besideExists");  // a settings file beside it
    QTest::addColumn<bool>("configHomeSet"); // XDG_CONFIG_HOME set, else only HOME
    QTest::addColumn<QString>("expected");   // "beside" or the path below the folder
    // Only an installed program with no file beside it uses the configuration folder, under
    // XDG_CONFIG_HOME when that is set and under HOME/.config otherwise; every other row expects
    // program + ".ini".
    QTest::newRow("installed: the user's configuration") << true << false << true << "config/zirired/zirired.ini";
    QTest::newRow("installed, default configuration folder") << true << false << false << "home/.config/zirired/zirired.ini";
    QTest::newRow("installed, a portable file beside it") << true << true << true << "beside";
    QTest::newRow("run from elsewhere") << false << false << true << "beside";
    QTest::newRow("run from elsewhere, file beside it") << false << true << true << "beside";
}

void TestSettings::settingsFileLocation()
{
    QFETCH(bool, installed);
    QFETCH(bool, besideExists);
    QFETCH(bool, configHomeSet);
    QFETCH(QString, expected);
    // A throw-away tree: usr/bin plays the install folder, build/src a program run from elsewhere,
    // and home the user's home.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.path());
    QVERIFY(dir.mkpath("usr/bin") && dir.mkpath("build/src") && dir.mkpath("home"));
    const QString installFolder = dir.filePath("usr/bin");
    // The program name has no extension, so the file beside it is program + ".ini", as
    // settingsFilePath gives.
    const QString program = dir.filePath(installed ? "usr/bin/zirired" : "build/src/zirired");
    if (besideExists)
        QVERIFY(QFile(program + ".ini").open(QIODevice::WriteOnly));
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // The guard puts the environment back even when a failed check returns from the slot early; an
    // unset XDG_CONFIG_HOME is removed again instead of being left set to an empty value.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", savedHome);
        if (savedConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig);
    });
    qputenv("HOME", QFile::encodeName(dir.filePath("home")));
    if (configHomeSet)
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    else
        qunsetenv("XDG_CONFIG_HOME");

    // The install check must agree with the row's installed flag; the expected location is then
    // either program + ".ini" or the row's path under the temporary root.
    QCOMPARE(::runsFromInstallFolder(program, installFolder), installed);
    QCOMPARE(::settingsFileLocation(program, installFolder),
             expected == "beside" ? program + ".ini" : dir.filePath(expected));
}

void TestSettings::alphabetHoldsEachCharacterOnce()
{
    const QString alphabet = QString::fromLatin1(ScrambleAlphabet);
    // 64 = space and hyphen (2) + 26 upper-case + 26 lower-case + 10 digits, so with each required
    // character present exactly once the alphabet can hold nothing else.
    QCOMPARE(alphabet.size(), 64);
    QString required = QStringLiteral(" -");
    for (char c = 'A'; c <= 'Z'; ++c)
        required += QLatin1Char(c);
    for (char c = 'a'; c <= 'z'; ++c)
        required += QLatin1Char(c);
    for (char c = '0'; c <= '9'; ++c)
        required += QLatin1Char(c);
    for (const QChar c : required)
        QVERIFY2(alphabet.count(c) == 1, qPrintable(QStringLiteral("'%1'").arg(c)));
}

// Passwords already in users' files must still read back: the mapping is frozen.
void TestSettings::scrambleKeepsStoredPasswords()
{
    // Applying the scramble twice restores the text, so one function both stores and reads a
    // password; the second line checks the same frozen pair in the reading direction.
    QCOMPARE(::scramblePassword(QStringLiteral("AZaz09 -")), QStringLiteral("e7uGXm1S"));
    QCOMPARE(::scramblePassword(QStringLiteral("e7uGXm1S")), QStringLiteral("AZaz09 -"));
}

void TestSettings::scrambleMovesEveryAlphabetCharacter()
{
    const QString alphabet = QString::fromLatin1(ScrambleAlphabet);
    // Each character maps to a different one inside the alphabet and back again, so the alphabet
    // splits into pairs that swap and no character stays as typed.
    for (const QChar c : alphabet) {
        const QString scrambled = ::scramblePassword(QString(c));
        QCOMPARE(scrambled.size(), 1);
        QVERIFY2(scrambled.at(0) != c, qPrintable(QString(c)));
        QVERIFY(alphabet.contains(scrambled.at(0)));
        QCOMPARE(::scramblePassword(scrambled), QString(c));
    }
}

void TestSettings::scrambleRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("whole alphabet") << QString::fromLatin1(ScrambleAlphabet);
    QTest::newRow("empty") << QString();
    QTest::newRow("mixed with outside characters") << QStringLiteral("Mot de passe-2024 é!@#");
    QTest::newRow("repeated characters") << QStringLiteral("aaaa    ----");
    // Sizes count UTF-16 units: the character outside the basic plane is a surrogate pair, and an
    // unchanged size shows that neither half was dropped or split.
    QTest::newRow("outside the basic plane") << QString::fromUtf8("a\xF0\x9F\x98\x80Z");
}

void TestSettings::scrambleRoundTrip()
{
    QFETCH(QString, text);
    const QString scrambled = ::scramblePassword(text);
    // An equal length means each unit maps to exactly one unit; the second call must give the
    // input back, the empty string included.
    QCOMPARE(scrambled.size(), text.size());
    QCOMPARE(::scramblePassword(scrambled), text);
}

void TestSettings::scrambleLeavesOutsideCharacters()
{
    // None of these is in the alphabet, the tab and the surrogate pair included, so the text
    // passes through unchanged.
    const QString outside = QString::fromUtf8("é!@#€_.\t\xF0\x9F\x98\x80");
    QCOMPARE(::scramblePassword(outside), outside);
}

void TestSettings::parseHideSender_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("integer");
    QTest::addColumn<bool>("checked");
    // integer tells whether the text is read as a number at all; checked is then that number as a
    // flag, where any non-zero value checks the box.
    QTest::newRow("zero") << "0" << true << false;
    QTest::newRow("one") << "1" << true << true;
    QTest::newRow("two") << "2" << true << true;
    QTest::newRow("negative") << "-1" << true << true;
    QTest::newRow("plus sign") << "+1" << true << true;
    QTest::newRow("leading zeros") << "007" << true << true;
    QTest::newRow("zero with zeros") << "000" << true << false;
    QTest::newRow("hexadecimal") << "0x10" << true << true;
    QTest::newRow("hexadecimal upper case") << "0X1f" << true << true;
    QTest::newRow("hexadecimal zero") << "0x0" << true << false;
    // Hexadecimal accepts the whole unsigned 32-bit range up to 0xFFFFFFFF, while decimal
    // 2147483648 (2^31) and hexadecimal 0x100000000 (2^32) are refused.
    QTest::newRow("largest hexadecimal") << "0xFFFFFFFF" << true << true;
    // Spaces around the number are allowed, but not between the sign and the digits, as the "- 1"
    // row shows.
    QTest::newRow("surrounding spaces") << " 1 " << true << true;
    QTest::newRow("word") << "abc" << false << false;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("hexadecimal prefix alone") << "0x" << false << false;
    QTest::newRow("not hexadecimal digits") << "0xg" << false << false;
    QTest::newRow("decimal fraction") << "1.5" << false << false;
    QTest::newRow("trailing letters") << "1a" << false << false;
    QTest::newRow("sign alone") << "-" << false << false;
    QTest::newRow("space after sign") << "- 1" << false << false;
    QTest::newRow("beyond 32 bits") << "2147483648" << false << false;
    QTest::newRow("hexadecimal beyond 32 bits") << "0x100000000" << false << false;
    // What a damaged file gives back, at most 2047 characters long.
    QTest::newRow("NUL after the digit") << QString::fromUtf8("1\0", 2) << false << false;
    QTest::newRow("CR after the digit") << "1\r" << false << false;
    QTest::newRow("replacement character") << QStringLiteral("\uFFFD") << false << false;
    // Only ASCII digits count: full-width and Arabic-Indic digits fall back to the default.
    QTest::newRow("full-width digit") << QStringLiteral("\uFF11") << false << false;
    QTest::newRow("Arabic-Indic digit") << QStringLiteral("\u0661") << false << false;
    // Length alone is no limit: 2046 zeros then a 1 still read as 1, and the 2047 nines fail only
    // because the value overflows.
    QTest::newRow("2047 characters, zeros then 1") << QString(2046, QLatin1Char('0')) + QLatin1Char('1') << true << true;
    QTest::newRow("2047 zeros") << QString(2047, QLatin1Char('0')) << true << false;
    QTest::newRow("hexadecimal of 2047 characters")
        << QStringLiteral("0x") + QString(2044, QLatin1Char('0')) + QLatin1Char('1') << true << true;
    QTest::newRow("2047 nines") << QString(2047, QLatin1Char('9')) << false << false;
}

void TestSettings::parseHideSender()
{
    QFETCH(QString, value);
    QFETCH(bool, integer);
    QFETCH(bool, checked);
    // Running both defaults shows that a parsed integer ignores the default, while unparsed text
    // returns it unchanged.
    for (const bool defaultValue : {false, true})
        QCOMPARE(::parseHideSender(value, defaultValue), integer ? checked : defaultValue);
}

void TestSettings::hideSenderValueReadsBack()
{
    // The default passed is the opposite of the expected state, so a written value that failed to
    // parse would give the wrong answer.
    for (const bool checked : {false, true})
        QCOMPARE(::parseHideSender(hideSenderValue(checked), !checked), checked);
}

// A QCoreApplication is enough here, since none of these functions needs widgets.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
