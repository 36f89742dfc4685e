// SPDX-License-Identifier: GPL-3.0-or-later
// Preview Report: what Send would submit, shown, copied and saved, with nothing sent or changed.
#include "ReportOptionsInput.h"
#include "WindowControls.h"
#include "WindowTest.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>
#include <chrono>

using namespace windowtest;

namespace {

/// Everything of the window a preview must leave as it was.
struct WindowState
{
    std::vector<bool> ticks;
    std::vector<std::string> dateTimes;
    QString status;
    QString lastEvent;
    QString lastUpload;
    bool saveDue = false;
    bool operator==(const WindowState&) const = default;
};

class PreviewTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        Control<QLineEdit>(*form, "txtHost")->setText(QStringLiteral("127.0.0.1:9"));
        Control<QLineEdit>(*form, "txtTo")->setText(QStringLiteral("reports@dshield.example"));
        Control<QLineEdit>(*form, "txtFrom")->setText(QStringLiteral("me@example.org"));
        Control<QLineEdit>(*form, "txtAuthorID")->setText(QStringLiteral("4711"));
        // A save that comes due in the middle of a slow run (a sanitizer's build on a busy machine)
        // would change what a preview must leave as it is: whether a save is due. Saves that a test
        // starts stay due until it ends.
        form->findChild<QTimer*>(QStringLiteral("SettingsSaveTimer"))->setInterval(std::chrono::hours(1));
    }

    /// Pastes `count` TCP events, some milliseconds apart, and unticks the first `unticked` rows.
    void load(int count, int unticked)
    {
        QString text;
        for (int i = 0; i < count; ++i) {
            text += utcLine(10 + i / 6000, i / 100 % 60, i % 100 * 10) + "\n";
        }
        setClipboardText(text);
        openAndCloseMenu();
        Control<QAction>(*form, "mnuPasteEvents")->trigger();
        ASSERT_EQ(model().rowCount(), count);
        for (int row = 0; row < unticked; ++row) {
            model().setData(model().index(row, 0), Qt::Unchecked, Qt::CheckStateRole);
        }
    }

    WindowState state() const
    {
        WindowState seen;
        for (const corvane::EventRow& row : model().rows()) {
            seen.ticks.push_back(row.send());
        }
        seen.dateTimes = dateTimes();
        seen.status = Control<StatusPanels>(*form, "StatusBar")->statusText();
        seen.lastEvent = Control<QLabel>(*form, "lblLastEvent")->text();
        seen.lastUpload = Control<QLabel>(*form, "lblLastUpload")->text();
        seen.saveDue = form->findChild<QTimer*>(QStringLiteral("SettingsSaveTimer"))->isActive();
        return seen;
    }

    /// Chooses "Preview Report…" and runs `action` on the preview; closes it with its Close button.
    void preview(const std::function<void(QWidget*)>& action)
    {
        ModalAnswer answer([&action](QWidget* dialog) {
            action(dialog);
            Control<QPushButton>(*dialog, "btnClose")->click();
            if (dialog->isVisible()) {
                ADD_FAILURE() << "Close left the preview open";
                dialog->close();
            }
        });
        Control<QAction>(*form, "mnuPreviewReport")->trigger();
        EXPECT_EQ(answer.seen(), 1);
    }

    static QString text(QWidget* dialog, const char* label)
    {
        return Control<QLabel>(*dialog, label)->text();
    }
};

TEST_F(PreviewTest, ShowsCopiesAndSavesWhatSendWouldSubmitAndChangesNothing)
{
    load(5, 2);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString chosenFile = folder.filePath(QStringLiteral("records.txt"));
    chooseFile = [&](QWidget*) { return chosenFile; };
    const WindowState before = state();

    preview([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Preview Report"));
        EXPECT_TRUE(text(dialog, "lblMails").startsWith(QStringLiteral("Mails: 1, ")));
        EXPECT_TRUE(text(dialog, "lblMails").contains(QStringLiteral("10 MiB")));
        EXPECT_TRUE(text(dialog, "lblMails")
                        .contains(QStringLiteral("a server that names a smaller size may take more")));
        EXPECT_EQ(text(dialog, "lblRecords"), QStringLiteral("Records: 3"));
        EXPECT_TRUE(text(dialog, "lblUnticked").endsWith(QStringLiteral(": 2")));
        EXPECT_FALSE(Control<QLabel>(*dialog, "lblProblem")->isVisible());
        const QString mail = Control<QPlainTextEdit>(*dialog, "txtFirstMail")->toPlainText();
        EXPECT_TRUE(Control<QPlainTextEdit>(*dialog, "txtFirstMail")->isReadOnly());
        EXPECT_TRUE(mail.contains(QStringLiteral("\nSubject: FORMAT DSHIELD USERID 4711 TZ + 00:00\n")))
            << mail.toStdString();
        EXPECT_EQ(mail.count(QStringLiteral("\t4711\t1\t192.0.2.10\t")), 3) << mail.toStdString();

        Control<QPushButton>(*dialog, "btnCopy")->click();
        // The whole first mail, which here is what the preview shows.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), mail);

        Control<QPushButton>(*dialog, "btnSaveAs")->click();
        EXPECT_TRUE(text(dialog, "lblResult").startsWith(QStringLiteral("3 records saved to ")))
            << text(dialog, "lblResult").toStdString();
    });

    QFile saved(chosenFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = saved.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4); // three records, each ending in "\n"
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(lines[i].startsWith("2006-03-14 09:1")) << lines[i].toStdString();
        EXPECT_TRUE(lines[i].contains("\t4711\t1\t192.0.2.10\t")) << lines[i].toStdString();
    }
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_EQ(state(), before);
}

TEST_F(PreviewTest, LargeBatchShowsTheFirstRecordsAndSavesEveryOne)
{
    // Beyond what the preview shows, in mails of 1 MiB: about 90 octets a record.
    SetReportOptions(*form, {"", "", true, 1});
    const int count = 40'000;
    load(count, 0);
    QTemporaryDir folder;
    const QString chosenFile = folder.filePath(QStringLiteral("all.txt"));
    chooseFile = [&](QWidget*) { return chosenFile; };
    const WindowState before = state();
    preview([](QWidget* dialog) {
        EXPECT_EQ(text(dialog, "lblRecords"), QStringLiteral("Records: 40000"));
        EXPECT_TRUE(text(dialog, "lblMails").startsWith(QStringLiteral("Mails: 3, ")))
            << text(dialog, "lblMails").toStdString();
        EXPECT_TRUE(text(dialog, "lblMails").contains(QStringLiteral(" 1 MiB")));
        EXPECT_TRUE(text(dialog, "lblShown").contains(QStringLiteral("the first 1000 are shown")))
            << text(dialog, "lblShown").toStdString();
        const QString mail = Control<QPlainTextEdit>(*dialog, "txtFirstMail")->toPlainText();
        // Masked as Send will mail it.
        EXPECT_EQ(mail.count(QStringLiteral("\t10.51.100.7\t80\tTCP")), 1000);
        // Copy takes the whole first mail, beyond what is shown.
        Control<QPushButton>(*dialog, "btnCopy")->click();
        const QString copied = QGuiApplication::clipboard()->text();
        EXPECT_TRUE(copied.startsWith(QStringLiteral("Date: "))) << copied.left(300).toStdString();
        EXPECT_TRUE(copied.contains(QStringLiteral("\nSubject: FORMAT DSHIELD USERID 4711 TZ + 00:00\n")));
        EXPECT_EQ(QStringLiteral("The first mail holds %1 records; the first 1000 are shown.")
                      .arg(copied.count(QStringLiteral("\t10.51.100.7\t80\tTCP"))),
                  text(dialog, "lblShown"));
        Control<QPushButton>(*dialog, "btnSaveAs")->click();
    });
    QFile saved(chosenFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray all = saved.readAll();
    EXPECT_EQ(all.count('\n'), count);
    EXPECT_EQ(all.count("\t10.51.100.7\t80\tTCP"), count);
    EXPECT_EQ(state(), before);
}

TEST_F(PreviewTest, ProblemsShowInTheDialog)
{
    load(2, 0);
    // A folder that does not exist: the file cannot be written.
    const QString chosenFile = QStringLiteral("/nonexistent-folder/records.txt");
    chooseFile = [&](QWidget*) { return chosenFile; };
    preview([](QWidget* dialog) {
        Control<QPushButton>(*dialog, "btnSaveAs")->click();
        EXPECT_TRUE(text(dialog, "lblResult")
                        .startsWith(QStringLiteral("Error - Cannot write /nonexistent-folder/records.txt")))
            << text(dialog, "lblResult").toStdString();
    });
    EXPECT_FALSE(QFile::exists(chosenFile));

    // A blank in the address would carry the rest into RCPT TO.
    Control<QLineEdit>(*form, "txtTo")->setText(QStringLiteral("Reports <reports@dshield example>"));
    preview([](QWidget* dialog) {
        EXPECT_EQ(text(dialog, "lblProblem"),
                  QStringLiteral("Error - 'reports@dshield example' is not a valid mail address"));
        EXPECT_TRUE(Control<QLabel>(*dialog, "lblProblem")->isVisible());
        EXPECT_FALSE(Control<QPushButton>(*dialog, "btnCopy")->isEnabled());
        EXPECT_FALSE(Control<QPushButton>(*dialog, "btnSaveAs")->isEnabled());
        EXPECT_EQ(text(dialog, "lblRecords"), QStringLiteral("Records: 2"));
    });
}

TEST_F(PreviewTest, EndOfTheSessionClosesTheChooserThePreviewAndTheWindow)
{
    load(1, 0);
    chooseFile = [](QWidget* parent) {
        QDialog chooser(parent);
        chooser.setObjectName(QStringLiteral("Chooser"));
        // Should the end not come, the chooser goes by itself rather than hold the test up.
        QTimer::singleShot(10000, &chooser, &QDialog::reject);
        chooser.exec();
        return QString();
    };
    preview([this](QWidget* dialog) {
        // The session ends while the chooser stands over the preview: both go, then the window.
        QTimer::singleShot(100, form.get(), [this] {
            const QWidget* top = QApplication::activeModalWidget();
            EXPECT_EQ(top != nullptr ? top->objectName() : QString(), QStringLiteral("Chooser"));
            form->requestEnd();
        });
        Control<QPushButton>(*dialog, "btnSaveAs")->click();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(form->isVisible());
    });
    EXPECT_TRUE(form->endRequested());
}

} // namespace
