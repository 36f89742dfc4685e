// The window as it opens: controls, texts, layout, tab order.
#include "DropTextTarget.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

using namespace windowtest;

namespace {

TEST_F(WindowTest, StartsWithEmptyFieldsAndDefaults)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Fenwatch to Corvane"));
    EXPECT_EQ(form->size(), QSize(650, 523));
    for (QLineEdit* edit :
         {form->txtAuthorID, form->txtTo, form->txtFrom, form->txtHost, form->txtUser, form->txtPassword}) {
        EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
    }
    EXPECT_TRUE(form->lblLastEvent->text().isEmpty());
    EXPECT_TRUE(form->lblLastUpload->text().isEmpty());
    EXPECT_TRUE(form->chkToss137->isChecked());
    EXPECT_FALSE(form->chkCC->isChecked());
    EXPECT_TRUE(form->StatusBar->statusText().isEmpty());
    EXPECT_FALSE(form->StatusBar->isGaugeVisible());
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_EQ(form->FSubjectZone(), " TZ + 00:00");
    EXPECT_EQ(form->FRecordZone(), " +00:00");
    EXPECT_FALSE(form->mnuPasteEvents->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), form->lvEvents);
    EXPECT_EQ(form->txtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->txtPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                    form->txtPassword),
              '*');
}

TEST_F(WindowTest, ControlsCarryTheirNamesAndCaptions)
{
    const std::vector<std::pair<const char*, QString>> captions = {
        {"Label1", "Author ID"},   {"Label2", "Last Upload"}, {"Label3", "Last Event"},
        {"Label4", "SMTP Server"}, {"Label5", "Send To"},     {"Label6", "Sent From"},
        {"Label7", "User"},        {"Label8", "Password"},
    };
    for (const auto& [name, text] : captions) {
        auto* label = form->findChild<QLabel*>(QLatin1String(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), text) << name;
    }
    EXPECT_EQ(form->chkToss137->text(), QStringLiteral("Exclude NETBIOS NameService (port 137)"));
    EXPECT_EQ(form->chkCC->text(), QStringLiteral("cc"));
    EXPECT_EQ(form->btnScrub->text(), QStringLiteral("Scrub"));
    EXPECT_EQ(form->btnSend->text(), QStringLiteral("Send"));
    EXPECT_EQ(form->btnClear->text(), QStringLiteral("Clear"));
    EXPECT_EQ(form->mnuPasteEvents->text(), QStringLiteral("Paste Events"));
    EXPECT_EQ(form->mnuPasteEvents->shortcut(), QKeySequence(QStringLiteral("Ctrl+V")));

    const std::vector<std::pair<const char*, QObject*>> named = {
        {"txtAuthorID", form->txtAuthorID},
        {"lblLastEvent", form->lblLastEvent},
        {"lblLastUpload", form->lblLastUpload},
        {"chkToss137", form->chkToss137},
        {"txtTo", form->txtTo},
        {"txtFrom", form->txtFrom},
        {"chkCC", form->chkCC},
        {"txtHost", form->txtHost},
        {"txtUser", form->txtUser},
        {"txtPassword", form->txtPassword},
        {"Bevel1", form->Bevel1},
        {"AdvPanel1", form->AdvPanel1},
        {"Panel2", form->Panel2},
        {"lvEvents", form->lvEvents},
        {"btnScrub", form->btnScrub},
        {"btnSend", form->btnSend},
        {"btnClear", form->btnClear},
        {"StatusBar", form->StatusBar},
        {"PopupMenu1", form->PopupMenu1},
        {"mnuPasteEvents", form->mnuPasteEvents},
        {"DropTextTarget1", form->DropTextTarget1},
    };
    for (const auto& [name, object] : named) {
        EXPECT_EQ(object->objectName(), QLatin1String(name));
        EXPECT_EQ(form->findChild<QObject*>(QLatin1String(name)), object) << name;
    }
    for (QPushButton* button : {form->btnScrub, form->btnSend, form->btnClear}) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
}

TEST_F(WindowTest, TabOrderRunsThroughTheListFirst)
{
    const std::vector<QWidget*> order = {
        form->lvEvents, form->btnScrub, form->btnSend, form->btnClear, form->txtAuthorID, form->chkToss137,
        form->txtTo,    form->txtFrom,  form->chkCC,   form->txtHost,  form->txtUser,     form->txtPassword};
    ASSERT_EQ(QApplication::focusWidget(), order.front());
    for (std::size_t i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i % order.size()])
            << "after tab " << i << " focus on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "nothing");
    }
}

TEST_F(WindowTest, LayoutKeepsTheDesignedPlacesAndTheListGrows)
{
    EXPECT_EQ(form->AdvPanel1->geometry(), QRect(0, 0, 650, 136));
    EXPECT_EQ(form->StatusBar->geometry(), QRect(0, 503, 650, 20));
    EXPECT_EQ(form->txtAuthorID->width(), 153);
    EXPECT_EQ(form->txtTo->width(), 153);
    EXPECT_EQ(form->txtFrom->width(), 153);
    EXPECT_EQ(form->txtHost->width(), 257);
    EXPECT_EQ(form->txtUser->width(), 97);
    EXPECT_EQ(form->txtPassword->width(), 97);
    // The bevel lies between rows 2 and 3.
    EXPECT_GT(form->Bevel1->y(), form->chkToss137->geometry().bottom());
    EXPECT_LT(form->Bevel1->geometry().bottom(), form->txtTo->y());

    const QRect list = form->lvEvents->geometry();
    EXPECT_EQ(list.left(), 6);
    EXPECT_EQ(list.top(), 11);
    EXPECT_EQ(form->Panel2->width() - list.right() - 1, 6);

    const QRect scrub = form->btnScrub->geometry();
    const QRect send = form->btnSend->geometry();
    const QRect clear = form->btnClear->geometry();
    EXPECT_EQ(scrub.width(), 50);
    EXPECT_EQ(send.width(), 174);
    EXPECT_EQ(clear.width(), 174);
    EXPECT_LT(scrub.right(), send.left());
    EXPECT_LT(send.right(), clear.left());
    EXPECT_GT(scrub.top(), list.bottom());
    EXPECT_LE(clear.bottom(), form->Panel2->height());
    EXPECT_LE(form->Panel2->height() - list.bottom() - 1, 31);

    // The list takes every pixel the window gains, in both directions; the buttons keep to the
    // bottom edge and Send and Clear to the right.
    form->resize(850, 700);
    EXPECT_EQ(form->lvEvents->size(), list.size() + QSize(200, 177));
    EXPECT_EQ(form->btnClear->geometry(), clear.translated(200, 177));
    EXPECT_EQ(form->btnSend->geometry(), send.translated(200, 177));
    EXPECT_EQ(form->btnScrub->geometry(), scrub.translated(0, 177));
    EXPECT_EQ(form->StatusBar->geometry(), QRect(0, 680, 850, 20));
    EXPECT_EQ(form->Bevel1->width(), 850 - 16);
}

TEST_F(WindowTest, ListShowsTheSendAndSixTextColumns)
{
    const QStringList captions = {"Send", "Date/Time", "Proto", "Src IP", "Src Port", "Dest IP", "Dest Port"};
    ASSERT_EQ(model().columnCount(), captions.size());
    for (int column = 0; column < captions.size(); ++column) {
        EXPECT_EQ(model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), captions[column]);
    }
}

} // namespace
