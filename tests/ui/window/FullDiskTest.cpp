// SPDX-License-Identifier: GPL-3.0-or-later
// Save As in the preview onto a disk that fills up part-way (a small file system of the test's
// own, see on-full-disk.sh): the user is told so, and no cut-off file is left.
#include "WindowControls.h"
#include "WindowTest.h"

#include <QDir>
#include <QPlainTextEdit>

using namespace windowtest;

namespace {

TEST_F(WindowTest, SaveAsOnAFullDiskSaysSoAndLeavesNoFile)
{
    const QString disk = qEnvironmentVariable("CORVANE_FULL_DISK");
    ASSERT_FALSE(disk.isEmpty()) << "run through on-full-disk.sh, which makes the small disk";
    Control<QLineEdit>(*form, "txtHost")->setText(QStringLiteral("127.0.0.1:9"));
    Control<QLineEdit>(*form, "txtTo")->setText(QStringLiteral("reports@dshield.example"));
    Control<QLineEdit>(*form, "txtFrom")->setText(QStringLiteral("me@example.org"));
    Control<QLineEdit>(*form, "txtAuthorID")->setText(QStringLiteral("4711"));
    // Some 2,000 records of about 80 bytes: more than the 64 KiB disk holds.
    QString text;
    for (int i = 0; i < 2000; ++i) {
        text += utcLine(10 + i / 6000, i / 100 % 60, i % 100 * 10) + "\n";
    }
    setClipboardText(text);
    openAndCloseMenu();
    Control<QAction>(*form, "mnuPasteEvents")->trigger();
    ASSERT_EQ(model().rowCount(), 2000);

    const QString chosenFile = QDir(disk).filePath(QStringLiteral("records.txt"));
    chooseFile = [&](QWidget*) { return chosenFile; };
    QString result;
    ModalAnswer answer([&result](QWidget* dialog) {
        Control<QPushButton>(*dialog, "btnSaveAs")->click();
        result = Control<QLabel>(*dialog, "lblResult")->text();
        Control<QPushButton>(*dialog, "btnClose")->click();
    });
    Control<QAction>(*form, "mnuPreviewReport")->trigger();
    ASSERT_EQ(answer.seen(), 1);
    EXPECT_EQ(result, QStringLiteral("Error - Cannot write %1: The disk is full").arg(chosenFile));
    EXPECT_EQ(QDir(disk).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
}

} // namespace
