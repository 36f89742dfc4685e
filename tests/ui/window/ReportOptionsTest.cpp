// SPDX-License-Identifier: GPL-3.0-or-later
// The list menu's Report Options and Preview Report items, the options dialog as a keyboard user
// meets it, and the options at work when events are loaded.
#include "QtZoneRules.h"
#include "ReportOptionsInput.h"
#include "SettingsKeeper.h"
#include "WindowControls.h"
#include "WindowTest.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QSpinBox>

using namespace windowtest;

namespace {

QString focusName()
{
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus->objectName() : QStringLiteral("(none)");
}

/// Waits until the dialog is the active window with the focus inside it, as after its opening a
/// user's keys go there; at most five seconds.
bool hasKeyboard(QWidget* dialog)
{
    return QTest::qWaitFor(
        [dialog] {
            QWidget* focus = QApplication::focusWidget();
            return QApplication::activeWindow() == dialog && focus != nullptr && dialog->isAncestorOf(focus);
        },
        5000);
}

/// A key pressed where the keyboard focus is.
void press(int key)
{
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
}

/// Lines typed into the focused box, Enter between them.
void typeLines(const QStringList& lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            press(Qt::Key_Return);
        }
        QTest::keyClicks(QApplication::focusWidget(), lines[i]);
    }
}

TEST_F(WindowTest, ListMenuHoldsPasteThenTheReportItems)
{
    std::vector<QString> items;
    for (const QAction* action : Control<QMenu>(*form, "PopupMenu1")->actions()) {
        items.push_back(action->isSeparator() ? QStringLiteral("-")
                                              : action->objectName() + ":" + action->text());
        // Paste and Copy follow the clipboard and the selection; the report items are always there.
        EXPECT_TRUE(action->isSeparator() || action->objectName() == "mnuPasteEvents" ||
                    action->objectName() == "mnuCopyEvents" || action->isEnabled());
    }
    EXPECT_EQ(items, (std::vector<QString>{QStringLiteral("mnuPasteEvents:Paste Events"),
                                           QStringLiteral("mnuCopyEvents:Copy Events"), QStringLiteral("-"),
                                           QString::fromUtf8("mnuOpenLog:Open Log\u2026"),
                                           QString::fromUtf8("mnuReportOptions:Report Options\u2026"),
                                           QString::fromUtf8("mnuPreviewReport:Preview Report\u2026")}));
}

TEST_F(WindowTest, OptionsDialogTabOrderAndEscCancels)
{
    const bool came = WithReportOptionsDialog(*form, [](QWidget* dialog) {
        ASSERT_TRUE(hasKeyboard(dialog));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Report Options"));
        // The defaults of a home that never set them.
        EXPECT_FALSE(Control<QCheckBox>(*dialog, "chkMaskAddress")->isChecked());
        EXPECT_EQ(Control<QSpinBox>(*dialog, "spnLargestMail")->value(), 10);
        EXPECT_EQ(Control<QSpinBox>(*dialog, "spnLargestMail")->minimum(), 1);
        EXPECT_EQ(Control<QSpinBox>(*dialog, "spnLargestMail")->maximum(), 100);
        EXPECT_TRUE(Control<QPushButton>(*dialog, "btnOK")->isDefault());
        // Logs without a zone are this computer's; TCP without SYN is skipped.
        EXPECT_EQ(Control<QComboBox>(*dialog, "cmbLogTimeZone")->currentText(),
                  QString::fromStdString(corvane::logs::SystemZoneId()));
        EXPECT_GE(Control<QComboBox>(*dialog, "cmbLogTimeZone")->findText(QStringLiteral("Europe/Berlin")),
                  0);
        EXPECT_TRUE(Control<QCheckBox>(*dialog, "chkSkipNoSyn")->isChecked());

        std::vector<QString> order{focusName()};
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("192.0.2.7"));
        for (int i = 0; i < 7; ++i) {
            press(Qt::Key_Tab);
            order.push_back(focusName());
        }
        EXPECT_EQ(order, (std::vector<QString>{"txtNeverSources", "txtNeverPorts", "chkMaskAddress",
                                               "spnLargestMail", "cmbLogTimeZone", "chkSkipNoSyn", "btnOK",
                                               "btnCancel"}));
        // Tab left the sources box instead of going into it.
        EXPECT_EQ(Control<QPlainTextEdit>(*dialog, "txtNeverSources")->toPlainText(),
                  QStringLiteral("192.0.2.7"));

        // Back in the check box, Space ticks it; then Esc cancels all of it.
        for (int i = 0; i < 5; ++i) {
            press(Qt::Key_Backtab);
        }
        ASSERT_EQ(focusName(), QStringLiteral("chkMaskAddress"));
        press(Qt::Key_Space);
        EXPECT_TRUE(Control<QCheckBox>(*dialog, "chkMaskAddress")->isChecked());
        press(Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
    });
    ASSERT_TRUE(came);
    EXPECT_EQ(form->reportOptions(), corvane::ReportOptions{});
    EXPECT_FALSE(form->findChild<QTimer*>(QStringLiteral("SettingsSaveTimer"))->isActive());
}

TEST_F(WindowTest, OptionsDialogRefusesAWrongLineThenStoresTheRightOnes)
{
    const bool came = WithReportOptionsDialog(*form, [this](QWidget* dialog) {
        ASSERT_TRUE(hasKeyboard(dialog));
        typeLines({"192.0.2.7", "# the scanner farm", "10.0.0.300", "2001:db8::/32"});
        press(Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("137-139, 1900"));
        press(Qt::Key_Tab);
        press(Qt::Key_Space);
        press(Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
        // Enter in the number box is OK, the default button.
        press(Qt::Key_Return);

        ASSERT_TRUE(dialog->isVisible());
        EXPECT_EQ(Control<QLabel>(*dialog, "lblProblem")->text(),
                  QStringLiteral("Line 3: '10.0.0.300' is not an address, block or range"));
        EXPECT_TRUE(Control<QLabel>(*dialog, "lblProblem")->isVisible());
        // The focus is on the wrong line, selected: typing replaces it.
        EXPECT_EQ(focusName(), QStringLiteral("txtNeverSources"));
        EXPECT_EQ(Control<QPlainTextEdit>(*dialog, "txtNeverSources")->textCursor().selectedText(),
                  QStringLiteral("10.0.0.300"));
        // Nothing changed yet, in the window or in the store.
        EXPECT_EQ(form->reportOptions(), corvane::ReportOptions{});
        EXPECT_FALSE(form->findChild<QTimer*>(QStringLiteral("SettingsSaveTimer"))->isActive());

        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10.0.0.30"));
        press(Qt::Key_Tab);
        press(Qt::Key_Return);
        EXPECT_FALSE(dialog->isVisible());
    });
    ASSERT_TRUE(came);

    const corvane::ReportOptions expected{"192.0.2.7\n# the scanner farm\n10.0.0.30\n2001:db8::/32",
                                          "137-139, 1900", true, 2};
    EXPECT_EQ(form->reportOptions(), expected);
    // Saved as an edit of a field is: a few seconds later.
    EXPECT_TRUE(form->findChild<QTimer*>(QStringLiteral("SettingsSaveTimer"))->isActive());

    // The options survive a restart, and the dialog shows them as typed.
    form->close();
    form = std::make_unique<MainWindow>(corvane::RegionalSettings::EnglishUnitedStates(), services());
    form->loadSettings();
    EXPECT_EQ(form->reportOptions(), expected);
    EXPECT_EQ(home().storedFields().reportOptions, expected);
    EXPECT_TRUE(WithReportOptionsDialog(*form, [](QWidget* dialog) {
        EXPECT_EQ(Control<QPlainTextEdit>(*dialog, "txtNeverSources")->toPlainText(),
                  QStringLiteral("192.0.2.7\n# the scanner farm\n10.0.0.30\n2001:db8::/32"));
        EXPECT_EQ(Control<QLineEdit>(*dialog, "txtNeverPorts")->text(), QStringLiteral("137-139, 1900"));
        EXPECT_TRUE(Control<QCheckBox>(*dialog, "chkMaskAddress")->isChecked());
        EXPECT_EQ(Control<QSpinBox>(*dialog, "spnLargestMail")->value(), 2);
    }));
}

TEST_F(WindowTest, PasteUnticksTheEventsTheOptionsExclude)
{
    SetReportOptions(*form, {"203.0.113.0/24\n2001:db8::/32", "137-139, 1900", false, 10});

    struct Case
    {
        const char* proto;
        const char* source;
        int destPort;
        bool ticked;
    };
    const Case cases[] = {
        {"TCP", "192.0.2.10", 80, true},          // nothing matches
        {"TCP", "203.0.113.9", 80, false},        // a source in the block
        {"UDP", "192.0.2.10", 1900, false},       // a port on the list
        {"UDP", "192.0.2.10", 138, false},        // a port in the range
        {"TCP", "::ffff:203.0.113.5", 80, false}, // IPv4-mapped is the IPv4 address
        {"TCP", "2001:db8::5", 443, false},       // an IPv6 block
        {"TCP", "203.0.114.1", 140, true},        // just outside both
    };
    QString text;
    int second = 0;
    for (const Case& c : cases) {
        text += QStringLiteral("3/14/2006 09:05:%1.123 UTC  -  (%2) %3 : 4321  >>>  198.51.100.7 : %4\n")
                    .arg(++second, 2, 10, QLatin1Char('0'))
                    .arg(QLatin1String(c.proto), QLatin1String(c.source))
                    .arg(c.destPort);
    }
    setClipboardText(text);
    openAndCloseMenu();
    Control<QAction>(*form, "mnuPasteEvents")->trigger();

    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText(),
              QStringLiteral("7 Events Loaded, 5 unticked by Report Options"));
    ASSERT_EQ(model().rows().size(), std::size(cases));
    // The list sorts as it likes: each row is found by its source and port.
    for (const Case& c : cases) {
        const auto row =
            std::find_if(model().rows().begin(), model().rows().end(), [&c](const corvane::EventRow& r) {
                return r.text(corvane::Field::SrcIp) == c.source &&
                       r.text(corvane::Field::DestPort) == std::to_string(c.destPort);
            });
        ASSERT_NE(row, model().rows().end()) << c.source;
        EXPECT_EQ(row->send(), c.ticked) << c.source << " " << c.destPort;
    }
}

} // namespace
