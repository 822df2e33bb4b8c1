// The document field's text for several documents, and what a typed or edited text
// reads back as.
#include "gui/DocumentList.h"

#include <QTest>

class TestDocumentList : public QObject {
    Q_OBJECT
private slots:
    void parsed_data();
    void parsed();
    void shownAndReadBack_data();
    void shownAndReadBack();
    void toolTipHasOneDocumentALine();
};

// Each row pairs the text typed in the field with the documents it must read as. A text holding no
// quote is taken whole as one document. Quotes split a text into several documents.
void TestDocumentList::parsed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("documents");
    // Empty text reads as no document at all. Text of only spaces, by contrast, reads as one
    // document.
    QTest::newRow("empty") << "" << QStringList{};
    // As the field has always been read: the checks find no such file.
    QTest::newRow("spaces only") << "   " << QStringList{"   "};
    QTest::newRow("one path") << "/home/u/lettre.pdf" << QStringList{"/home/u/lettre.pdf"};
    // The field's text as it has always been: a lone path is taken as typed.
    QTest::newRow("one path with spaces, unquoted")
        << "/home/u/Mes documents/lettre 2.pdf" << QStringList{"/home/u/Mes documents/lettre 2.pdf"};
    // A quote inside an otherwise plain path splits nothing: the whole text, quote included, stays
    // one document.
    QTest::newRow("one path with a quote inside") << "/home/u/l\"ettre.pdf" << QStringList{"/home/u/l\"ettre.pdf"};
    // Quotes around a single path are stripped, leaving the bare path.
    QTest::newRow("one path quoted") << "\"/home/u/lettre.pdf\"" << QStringList{"/home/u/lettre.pdf"};
    QTest::newRow("several") << "\"/home/u/lettre.pdf\" \"/home/u/annexe.jpg\" \"/tmp/c.txt\""
                             << QStringList{"/home/u/lettre.pdf", "/home/u/annexe.jpg", "/tmp/c.txt"};
    QTest::newRow("several, paths with spaces")
        << "\"/home/u/Mes documents/lettre.pdf\" \"/home/u/plan du site.jpg\""
        << QStringList{"/home/u/Mes documents/lettre.pdf", "/home/u/plan du site.jpg"};
    // A closing quote followed straight by an opening one still ends one document and starts the
    // next.
    QTest::newRow("several, no space between") << "\"/a.pdf\"\"/b.pdf\"" << QStringList{"/a.pdf", "/b.pdf"};
    QTest::newRow("several, spaces around and many between")
        << "  \"/a.pdf\"    \"/b.pdf\"  " << QStringList{"/a.pdf", "/b.pdf"};
    QTest::newRow("unbalanced quote: the last runs to the end")
        << "\"/home/u/lettre.pdf\" \"/home/u/ann exe.jpg" << QStringList{"/home/u/lettre.pdf", "/home/u/ann exe.jpg"};
    QTest::newRow("unbalanced quote alone") << "\"/home/u/lettre.pdf" << QStringList{"/home/u/lettre.pdf"};
    // Quoted pairs that are empty or hold only spaces are dropped, unlike a wholly unquoted text
    // of spaces.
    QTest::newRow("an empty pair left out") << "\"/a.pdf\" \"\" \"  \" \"/b.pdf\"" << QStringList{"/a.pdf", "/b.pdf"};
    // A quote with nothing after it opens an empty run that reaches the end, and it is dropped
    // like an empty pair.
    QTest::newRow("a lone quote") << "\"" << QStringList{};
    // Not dropped: a document typed without quotes among quoted ones still goes.
    QTest::newRow("an unquoted word between") << "\"/a.pdf\" /b.pdf \"/c d.pdf\""
                                              << QStringList{"/a.pdf", "/b.pdf", "/c d.pdf"};
    // Backslashes are kept as written and are not read as escapes.
    QTest::newRow("Windows paths") << "\"C:\\Mes documents\\a.pdf\" \"D:\\b.jpg\""
                                   << QStringList{"C:\\Mes documents\\a.pdf", "D:\\b.jpg"};
}

void TestDocumentList::parsed()
{
    QFETCH(QString, text);
    QFETCH(QStringList, documents);
    QCOMPARE(parseDocumentList(text), documents);
}

// The reverse direction: the list of documents, and the field text it is shown as.
void TestDocumentList::shownAndReadBack_data()
{
    QTest::addColumn<QStringList>("documents");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QStringList{} << "";
    // A single document is shown without quotes, even with spaces in it, because a lone unquoted
    // text reads back whole.
    QTest::newRow("one: its plain path") << QStringList{"/home/u/lettre.pdf"} << "/home/u/lettre.pdf";
    QTest::newRow("one with spaces: still plain")
        << QStringList{"/home/u/Mes documents/lettre.pdf"} << "/home/u/Mes documents/lettre.pdf";
    // Two or more documents are each quoted and joined by one space, e.g. two paths give
    // "\"/home/u/lettre.pdf\" \"/home/u/annexe.jpg\"".
    QTest::newRow("two") << QStringList{"/home/u/lettre.pdf", "/home/u/annexe.jpg"}
                         << "\"/home/u/lettre.pdf\" \"/home/u/annexe.jpg\"";
    QTest::newRow("three with spaces") << QStringList{"/a b/1.pdf", "/a b/2 .txt", "/c.png"}
                                       << "\"/a b/1.pdf\" \"/a b/2 .txt\" \"/c.png\"";
}

// Checks both the shown text and the round trip through parseDocumentList. It holds here because
// no listed path contains a quote.
void TestDocumentList::shownAndReadBack()
{
    QFETCH(QStringList, documents);
    QFETCH(QString, text);
    QCOMPARE(documentListText(documents), text);
    QCOMPARE(parseDocumentList(documentListText(documents)), documents);
}

// The tool tip lists one path per line, without quotes. A single document gets no trailing
// newline.
void TestDocumentList::toolTipHasOneDocumentALine()
{
    QCOMPARE(documentListToolTip({"/a b/1.pdf", "/c.png"}), QStringLiteral("/a b/1.pdf\n/c.png"));
    QCOMPARE(documentListToolTip({"/a.pdf"}), QStringLiteral("/a.pdf"));
}

QTEST_GUILESS_MAIN(TestDocumentList)
#include "tst_documentlist.moc"
