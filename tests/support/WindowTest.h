// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The fixture of the window tests: the real MainWindow in a home folder of the test's own, and
// the event lines the tests feed it.

#include "EventListModel.h"
#include "EventListView.h"
#include "MainWindow.h"
#include "OlderEventPrompt.h"
#include "StatusPanels.h"
#include "TestHome.h"
#include "WindowControls.h"
#include "WindowRecorders.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

/// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace windowtest {

/// One event line as Fenwatch's UTC display copies it (14 March 2006, 09:mm:ss.mmm).
inline QString utcLine(int minute, int second, int millisecond = 123,
                       const QString& proto = QStringLiteral("TCP"), int destPort = 80)
{
    return QStringLiteral("3/14/2006 09:%1:%2.%3 UTC  -  (%4) 192.0.2.10 : 4321  >>>  198.51.100.7 : %5")
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'))
        .arg(millisecond, 3, 10, QLatin1Char('0'))
        .arg(proto)
        .arg(destPort);
}

/// The Date/Time text the list shows for utcLine(minute, second, millisecond).
inline std::string utcDisplay(int minute, int second, int millisecond = 123)
{
    return QStringLiteral("3/14/2006 09:%1:%2.%3")
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'))
        .arg(millisecond, 3, 10, QLatin1Char('0'))
        .toStdString();
}

/// The real window under English (United States) settings, in a fresh home folder, at the design's
/// 8-point text, shown and active. Every change of its list's model is checked by Qt's model
/// tester, and a box still open when the window closes fails the test.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // The design's 8-point text, at which the window has the design's pixel sizes.
        QFont text = m_desktopFont;
        text.setPointSize(8);
        QApplication::setFont(text);
        QGuiApplication::clipboard()->clear();
        form = std::make_unique<MainWindow>(corvane::RegionalSettings::EnglishUnitedStates(), services());
        form->loadSettings();
        if (checkModel) {
            m_tester = std::make_unique<QAbstractItemModelTester>(
                form->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        }
        form->move(40, 30);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void TearDown() override
    {
        m_tester.reset();
        // Closing saves the settings; a failure there would show the error box and wait.
        ModalAnswer unexpected([](QWidget* modal) {
            const auto* box = qobject_cast<QMessageBox*>(modal);
            ADD_FAILURE() << "box at close: " << (box ? box->text().toStdString() : std::string());
            modal->close();
        });
        if (form) {
            form->close();
        }
        form.reset();
        QApplication::setFont(m_desktopFont);
    }

    EventListModel& model() const { return *form->model(); }
    std::vector<std::string> dateTimes() const
    {
        std::vector<std::string> result;
        for (const corvane::EventRow& row : model().rows()) {
            result.emplace_back(row.text(corvane::Field::DateTime));
        }
        return result;
    }

    /// The text of the status bar's first panel.
    QString status() const { return Control<StatusPanels>(*form, "StatusBar")->statusText(); }

    /// Lets the window finish what the last handler started, and draws the list and the status bar.
    void finishAndDraw()
    {
        QCoreApplication::processEvents();
        Control<EventListView>(*form, "lvEvents")->viewport()->repaint();
        Control<StatusPanels>(*form, "StatusBar")->repaint();
        QCoreApplication::processEvents();
    }

    /// Loads lines through the window's own loading; returns the status text it leaves, or
    /// "Error - " and the text of what the loading threw.
    QString load(const std::vector<std::string>& lines)
    {
        std::vector<std::string_view> views(lines.begin(), lines.end());
        try {
            form->AddEvents(views);
        } catch (const std::exception& failure) {
            return QStringLiteral("Error - ") + QString::fromUtf8(failure.what());
        }
        finishAndDraw();
        return status();
    }

    /// The list is still usable: no update bracket left open, no gauge left behind, and a good
    /// batch loads, shows and sorts as usual.
    void expectUsable()
    {
        EXPECT_FALSE(model().isUpdating());
        EXPECT_FALSE(Control<StatusPanels>(*form, "StatusBar")->isGaugeVisible());
        const std::size_t before = model().rows().size();
        EXPECT_EQ(load({utcLine(0, 1, 1).toStdString(), utcLine(0, 2, 2).toStdString()}),
                  QStringLiteral("2 Events Loaded"));
        EXPECT_EQ(model().rows().size(), before + 2);
        EXPECT_EQ(Control<EventListView>(*form, "lvEvents")->model()->rowCount(),
                  static_cast<int>(before + 2));
        model().ClickHeader(EventListModel::ColDestIp);
        finishAndDraw();
        EXPECT_FALSE(model().isUpdating());
    }

    /// Opens the list's context menu as a right click would, then closes it unchosen.
    void openAndCloseMenu()
    {
        QWidget* viewport = Control<EventListView>(*form, "lvEvents")->viewport();
        const QPoint point(20, 20);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
        QApplication::sendEvent(viewport, &event);
        EXPECT_TRUE(Control<QMenu>(*form, "PopupMenu1")->isVisible());
        Control<QMenu>(*form, "PopupMenu1")->hide();
    }

    static void setClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

    /// The services of a window in this test's home. The question box asks `answerQuestion` when
    /// it is set, else shows the real box; the file chooser answers what `chooseFile` gives
    /// (nothing set, or an empty text: cancelled), the log chooser what `chooseLogs` gives; Send
    /// goes through `transport`.
    WindowServices services()
    {
        WindowServices made = m_home.services();
        made.questionBox = [this](QWidget* window, const corvane::PromptPlacement& placement) {
            return answerQuestion ? answerQuestion(placement) : ShowOlderEventPrompt(window, placement);
        };
        made.saveFileChooser = [this](QWidget* parent, const QString&) {
            return chooseFile ? chooseFile(parent) : QString();
        };
        made.mailTransportFactory = [this] { return transport(); };
        made.openLogChooser = [this](QWidget* parent) {
            return chooseLogs ? chooseLogs(parent) : QStringList();
        };
        return made;
    }
    const corvane::test::TestHome& home() const { return m_home; }

    std::unique_ptr<MainWindow> form;
    std::function<corvane::OlderEventAnswer(const corvane::PromptPlacement&)> answerQuestion;
    std::function<QString(QWidget* parent)> chooseFile;
    /// What Send goes through: the network, unless the test puts an in-process peer or other time
    /// limits here before it presses Send.
    corvane::MailTransportFactory transport = corvane::DefaultMailTransportFactory();
    /// Whether Qt's model tester checks the list's model. It walks every row at each change, so a
    /// fixture that loads batches of many thousand rows turns it off in its constructor.
    bool checkModel = true;
    /// What "Open Log…" is given; nothing set: cancelled.
    std::function<QStringList(QWidget* parent)> chooseLogs;

private:
    corvane::test::TestHome m_home;
    const QFont m_desktopFont = QApplication::font();
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

} // namespace windowtest
