// SPDX-License-Identifier: GPL-3.0-or-later
// The settings area on its own: what it shows and gives back, which changes count as edits, and
// what a lock takes.
#include "SettingsPanel.h"

#include "WindowControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each text differs from the others, so two fields swapped on the way in or out show up in the
// comparison. The password ends in a two-byte UTF-8 letter, which is lost if the panel converts
// the text through a narrower encoding.
corvane::SettingsFields Filled()
{
    corvane::SettingsFields fields;
    fields.authorId = "4711";
    fields.lastEvent = "3/14/2006 09:05:12.000";
    fields.lastUpload = "3/14/2006 10:00:00.000";
    fields.emailServer = "smtp.example.org:587";
    fields.user = "me";
    fields.password = "s3cret \xc3\xa4";
    fields.emailTo = "reports@dshield.example";
    fields.emailFrom = "me@example.org";
    fields.cc = true;
    fields.toss137 = false;
    // Not the panel's: given back at their defaults.
    fields.reportOptions.maskAddress = true;
    fields.logTimeZone = "Europe/Berlin";
    return fields;
}

TEST(SettingsPanel, GivesBackWhatItShowsAndOnlyThat)
{
    SettingsPanel panel;
    // Connected before the fields are set, so a signal sent while they are being filled is counted
    // too.
    QSignalSpy edited(&panel, &SettingsPanel::edited);
    panel.setFields(Filled());
    EXPECT_EQ(edited.count(), 0) << "setting the fields is no edit";

    const corvane::SettingsFields back = panel.fields();
    corvane::SettingsFields expected = Filled();
    // The panel was given a mask option and a time zone but has no control for either. Resetting
    // them here makes the comparison demand defaults, not the values passed in.
    expected.reportOptions = {};
    expected.logTimeZone.clear();
    EXPECT_EQ(back.authorId, expected.authorId);
    EXPECT_EQ(back.lastEvent, expected.lastEvent);
    EXPECT_EQ(back.lastUpload, expected.lastUpload);
    EXPECT_EQ(back.emailServer, expected.emailServer);
    EXPECT_EQ(back.user, expected.user);
    EXPECT_EQ(back.password, expected.password);
    EXPECT_EQ(back.emailTo, expected.emailTo);
    EXPECT_EQ(back.emailFrom, expected.emailFrom);
    EXPECT_EQ(back.cc, expected.cc);
    EXPECT_EQ(back.toss137, expected.toss137);
    EXPECT_EQ(back.reportOptions, expected.reportOptions);
    EXPECT_EQ(back.logTimeZone, expected.logTimeZone);
    EXPECT_EQ(panel.lastEvent(), QString::fromStdString(expected.lastEvent));
    EXPECT_FALSE(panel.toss137());

    // Upload comes first, then event. Both are plain strings, so the compiler would not notice a
    // swap; the two different times do.
    panel.setLastSent(QStringLiteral("3/15/2006 08:00:00.000"), QStringLiteral("3/15/2006 07:59:59.999"));
    EXPECT_EQ(panel.fields().lastUpload, "3/15/2006 08:00:00.000");
    EXPECT_EQ(panel.fields().lastEvent, "3/15/2006 07:59:59.999");
    EXPECT_EQ(edited.count(), 0) << "a send's result is no edit";
}

TEST(SettingsPanel, TypingAndClickingAreEdits)
{
    SettingsPanel panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy edited(&panel, &SettingsPanel::edited);
    QTest::keyClicks(Control<QLineEdit>(panel, "txtHost"), QStringLiteral("mx"));
    // One signal for each key, not one when the field is left: "mx" makes two, and the click below
    // makes the third.
    EXPECT_EQ(edited.count(), 2);
    QTest::mouseClick(Control<QCheckBox>(panel, "chkCC"), Qt::LeftButton, {},
                      Control<QCheckBox>(panel, "chkCC")->rect().center());
    EXPECT_EQ(edited.count(), 3);
    EXPECT_TRUE(panel.fields().cc);
    EXPECT_EQ(panel.fields().emailServer, "mx");
}

// A lock must be reversible: each control it disables has to be enabled again by the unlock.
TEST(SettingsPanel, ALockTakesTheFieldsAndBoxesButNotTheCaptions)
{
    SettingsPanel panel;
    panel.setLocked(true);
    for (QWidget* control : panel.tabOrder()) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    // Six line edits and two check boxes. Without this count an empty tabOrder() would let both
    // loops pass with nothing checked.
    EXPECT_EQ(panel.tabOrder().size(), 8);
    // Captions and the two result labels stay enabled, so they are not greyed while the fields are
    // locked.
    EXPECT_TRUE(Control<QLabel>(panel, "Label1")->isEnabled());
    EXPECT_TRUE(Control<QLabel>(panel, "lblLastEvent")->isEnabled());
    panel.setLocked(false);
    for (QWidget* control : panel.tabOrder()) {
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    }
}

} // namespace
