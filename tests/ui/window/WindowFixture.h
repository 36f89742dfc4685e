#pragma once

#include "EventListModel.h"
#include "EventListView.h"
#include "StatusPanels.h"
#include "TForm1.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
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
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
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

/// Everything the status bar was told, in order.
struct StatusRecorder
{
    explicit StatusRecorder(StatusPanels* bar)
    {
        QObject::connect(bar, &StatusPanels::statusTextChanged, &context,
                         [this](const QString& text) { texts.push_back(text.toStdString()); });
        QObject::connect(bar, &StatusPanels::gaugePositionChanged, &context,
                         [this](int position) { positions.push_back(position); });
        QObject::connect(bar, &StatusPanels::gaugeShown, &context, [this] { events.push_back("show"); });
        QObject::connect(bar, &StatusPanels::gaugeHidden, &context, [this] { events.push_back("hide"); });
    }
    bool empty() const { return texts.empty() && positions.empty() && events.empty(); }

    QObject context;
    std::vector<std::string> texts;
    std::vector<int> positions;
    std::vector<std::string> events;
};

/// Runs `action` on the next modal box that opens (polled from the event loop the box runs).
/// The action must close the box. Stops polling after `limitMs`, so a box that never comes
/// cannot hang the test.
class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(QWidget*)> action, int limitMs = 10000)
        : m_action(std::move(action))
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this, limitMs] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) {
                m_timer.stop();
                ++m_seen;
                m_action(modal);
            } else if (m_clock.elapsed() > limitMs) {
                m_timer.stop();
            }
        });
        m_timer.start(10);
    }
    int seen() const { return m_seen; }

private:
    std::function<void(QWidget*)> m_action;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_seen = 0;
};

/// The real window under English (United States) settings, in a fresh home folder.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        const QByteArray home = m_home.path().toLocal8Bit();
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_DATA_HOME", home + "/.local/share");
        QGuiApplication::clipboard()->clear();
        form = std::make_unique<TForm1>(corvane::RegionalSettings::EnglishUnitedStates());
        m_tester = std::make_unique<QAbstractItemModelTester>(
            form->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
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
        form.reset();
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

    /// Opens the list's context menu as a right click would, then closes it unchosen.
    void openAndCloseMenu()
    {
        QWidget* viewport = form->lvEvents->viewport();
        const QPoint point(20, 20);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
        QApplication::sendEvent(viewport, &event);
        EXPECT_TRUE(form->PopupMenu1->isVisible());
        form->PopupMenu1->hide();
    }

    static void setClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

    std::unique_ptr<TForm1> form;

private:
    QTemporaryDir m_home;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

} // namespace windowtest
