#pragma once
// A main window in a temporary folder of its own: its settings file says
// where the site is, and message boxes are captured instead of shown.
#include "SettingsText.h"
#include "TestAccount.h"
#include "TestFiles.h"
#include "gui/FailureBox.h"
#include "gui/InformationBox.h"
#include "gui/MainWindow.h"
#include "gui/QuitQuestion.h"
#include "gui/StatusLineDelegate.h"
#include "gui/StatusLog.h"
#include "journal/Journal.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class WindowFixture {
public:
    explicit WindowFixture(const QString &site = QString(), double waitSeconds = 20,
                           const QStringList &arguments = {QStringLiteral("zirired")})
    {
        m_programPath = m_dir.filePath(QStringLiteral("zirired"));
        if (!site.isEmpty() && !writeSettingsFile(settingsPath(), site, waitSeconds))
            qFatal("cannot write the settings file");
        InformationBox::testHook.set([this](const QString &text) {
            messages.append(text);
            return QMessageBox::Ok;
        });
        FailureBox::testHook.set([this](const QString &text) {
            messages.append(text);
            failureMessages.append(text);
            return QMessageBox::Ok;
        });
        QuitQuestion::testHook.set([this](const QString &text) {
            quitQuestions.append(text);
            return quitAnswer;
        });
        form = std::make_unique<MainWindow>(options(arguments));
    }

    ~WindowFixture()
    {
        form.reset();
        InformationBox::testHook.clear();
        FailureBox::testHook.clear();
        QuitQuestion::testHook.clear();
    }

    // A new window in place of this one, on the same folder and settings file.
    void reopen(const QStringList &arguments = {QStringLiteral("zirired")})
    {
        form.reset();
        form = std::make_unique<MainWindow>(options(arguments));
    }

    // The window's options on this folder: its settings file, and an outbox of its own.
    MainWindow::Options options(const QStringList &arguments = {QStringLiteral("zirired")}) const
    {
        MainWindow::Options options{m_programPath, settingsPath(), arguments};
        options.outboxPath = m_outbox.path();  // apart: the folder holds what the window saves
        return options;
    }

    QString settingsPath() const { return m_programPath + QStringLiteral(".ini"); }
    QString folder() const { return m_dir.path(); }

    template <typename T>
    T *control(const char *name) const
    {
        return form->findChild<T *>(QLatin1String(name));
    }
    QLineEdit *edit(const char *name) const { return control<QLineEdit>(name); }
    StatusLog *log() const { return control<StatusLog>("statusList"); }
    QPushButton *sendButton() const { return control<QPushButton>("sendButton"); }
    QCheckBox *hideSender() const { return control<QCheckBox>("hideSenderBox"); }

    // The log's lines as ExpectedTexts.h writes them: the kind each row carries in
    // its role, as three characters, before its text.
    QStringList logLines() const
    {
        QStringList lines;
        for (int i = 0; i < log()->count(); ++i) {
            const QListWidgetItem *row = log()->item(i);
            lines.append(StatusLine{row->data(StatusKindRole).value<StatusKind>(), row->text()}.prefixed());
        }
        return lines;
    }

    void fill(const QString &login, const QString &password, const QString &fax, const QString &document)
    {
        edit("loginEdit")->setText(login);
        edit("passwordEdit")->setText(password);
        edit("faxEdit")->setText(fax);
        edit("documentEdit")->setText(document);
    }

    // Fills the fields with a new document of random bytes in the window's folder.
    QString fillWithNewDocument(const QString &login, const QString &password, const QString &fax,
                                int size)
    {
        const QString document = folder() + QStringLiteral("/doc.pdf");
        writeRandomDocument(document, size);
        fill(login, password, fax, document);
        return document;
    }

    // The same for the simulated site's own account (TestAccount.h) and recipient.
    QString fillForTestAccount(int size)
    {
        return fillWithNewDocument(TestAccount::Login, TestAccount::Password, TestAccount::Recipient, size);
    }

    // The window's journal holds one run, of this result; one that was not sent keeps
    // the words its log ended on (lastLine, with its kind's three characters), not a
    // stage line.
    void verifyOneJournalRun(FaxResult result, const QString &lastLine) const
    {
        Journal journal(form->journalPath());
        const QList<JournalEntry> rows = journal.latest(5);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(faxResultName(rows.first().outcome), faxResultName(result));
        if (result != FaxResult::Sent)
            QVERIFY2(rows.first().message.contains(lastLine.mid(3).trimmed()), qPrintable(rows.first().message));
    }

    // The texts of every message box, in order; those of the error boxes again apart.
    QStringList messages;
    QStringList failureMessages;
    // The quit questions asked during a send, and the answer they get: by default that
    // of a user who closes the window and means it.
    QStringList quitQuestions;
    QuitQuestion::Answer quitAnswer = QuitQuestion::Answer::Quit;
    std::unique_ptr<MainWindow> form;

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_outbox;
    QString m_programPath;
};
