// SPDX-License-Identifier: GPL-3.0-or-later
// The paste and drop gestures: the menu's enabling rules, Ctrl+V, drops, and a failing load.
#include "WindowControls.h"
#include "WindowTest.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <algorithm>

using namespace windowtest;

namespace {

QString threeLines()
{
    return utcLine(5, 1) + "\r\n" + utcLine(5, 2) + "\r\n" + utcLine(5, 3) + "\r\n";
}

void pressCtrlV(QWidget* widget)
{
    QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
}

TEST_F(WindowTest, PasteThroughTheMenuLoadsTheClipboard)
{
    setClipboardText(threeLines());
    StatusRecorder status(Control<StatusPanels>(*form, "StatusBar"));
    openAndCloseMenu();
    ASSERT_TRUE(Control<QAction>(*form, "mnuPasteEvents")->isEnabled());
    Control<QAction>(*form, "mnuPasteEvents")->trigger();

    EXPECT_EQ(dateTimes(), (std::vector<std::string>{utcDisplay(5, 1), utcDisplay(5, 2), utcDisplay(5, 3)}));
    for (const corvane::EventRow& row : model().rows()) {
        EXPECT_TRUE(row.send());
    }
    // The busy pattern: gauge from 0, one step per line (33, 66, 100), 100 at the end, hidden.
    EXPECT_EQ(status.texts, (std::vector<std::string>{"Loading Events", "3 Events Loaded"}));
    EXPECT_EQ(status.positions, (std::vector<int>{0, 33, 66, 100, 100}));
    EXPECT_EQ(status.events, (std::vector<std::string>{"show", "hide"}));
    EXPECT_FALSE(Control<StatusPanels>(*form, "StatusBar")->isGaugeVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Date/Time (UTC)"));
}

TEST_F(WindowTest, MenuOpeningDecidesWhetherCtrlVPastes)
{
    setClipboardText(utcLine(6, 1));
    // Before the menu was ever opened, Ctrl+V in the list does nothing.
    pressCtrlV(Control<EventListView>(*form, "lvEvents"));
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_TRUE(Control<StatusPanels>(*form, "StatusBar")->statusText().isEmpty());

    // An opening with text on the clipboard enables it.
    openAndCloseMenu();
    EXPECT_TRUE(Control<QAction>(*form, "mnuPasteEvents")->isEnabled());
    ASSERT_EQ(QApplication::focusWidget(), Control<EventListView>(*form, "lvEvents"));
    pressCtrlV(Control<EventListView>(*form, "lvEvents"));
    EXPECT_EQ(dateTimes(), (std::vector<std::string>{utcDisplay(6, 1)}));

    // An opening with only a picture on the clipboard disables it again.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);
    openAndCloseMenu();
    EXPECT_FALSE(Control<QAction>(*form, "mnuPasteEvents")->isEnabled());
    setClipboardText(utcLine(6, 2));
    pressCtrlV(Control<EventListView>(*form, "lvEvents"));
    EXPECT_EQ(model().rowCount(), 1);
}

TEST_F(WindowTest, CtrlVInAnEditBoxPastesIntoTheBox)
{
    setClipboardText(QStringLiteral("smtp.example.org"));
    openAndCloseMenu();
    ASSERT_TRUE(Control<QAction>(*form, "mnuPasteEvents")->isEnabled());
    Control<QLineEdit>(*form, "txtHost")->setFocus();
    pressCtrlV(Control<QLineEdit>(*form, "txtHost"));
    EXPECT_EQ(Control<QLineEdit>(*form, "txtHost")->text(), QStringLiteral("smtp.example.org"));
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_TRUE(Control<StatusPanels>(*form, "StatusBar")->statusText().isEmpty());
}

TEST_F(WindowTest, ChoosingPasteAfterTheClipboardLostItsTextDoesNothing)
{
    setClipboardText(utcLine(7, 1));
    openAndCloseMenu();
    ASSERT_TRUE(Control<QAction>(*form, "mnuPasteEvents")->isEnabled());
    QGuiApplication::clipboard()->clear();

    StatusRecorder status(Control<StatusPanels>(*form, "StatusBar"));
    Control<QAction>(*form, "mnuPasteEvents")->trigger();
    EXPECT_TRUE(status.empty());
    EXPECT_EQ(model().rowCount(), 0);
}

TEST_F(WindowTest, CtrlVWhileTheMenuIsOpenDoesNothingAndChoosingTheItemPastesOnce)
{
    setClipboardText(utcLine(7, 2));
    QWidget* viewport = Control<EventListView>(*form, "lvEvents")->viewport();
    const QPoint point(20, 20);
    QContextMenuEvent opening(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
    QApplication::sendEvent(viewport, &opening);
    ASSERT_TRUE(Control<QMenu>(*form, "PopupMenu1")->isVisible());
    ASSERT_TRUE(Control<QAction>(*form, "mnuPasteEvents")->isEnabled());

    pressCtrlV(Control<QMenu>(*form, "PopupMenu1"));
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_TRUE(Control<StatusPanels>(*form, "StatusBar")->statusText().isEmpty());

    // Choosing the item with the keyboard closes the menu and pastes, once.
    Control<QMenu>(*form, "PopupMenu1")->setActiveAction(Control<QAction>(*form, "mnuPasteEvents"));
    QTest::keyClick(Control<QMenu>(*form, "PopupMenu1"), Qt::Key_Return);
    EXPECT_FALSE(Control<QMenu>(*form, "PopupMenu1")->isVisible());
    EXPECT_EQ(dateTimes(), (std::vector<std::string>{utcDisplay(7, 2)}));
}

/// Selects rows as the user does: a click on the first, Ctrl+click on each further one, away from
/// the check boxes.
void clickRows(EventListView* list, std::initializer_list<int> rows)
{
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    for (const int row : rows) {
        const QRect cell = list->visualRect(list->model()->index(row, EventListModel::ColProto));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, cell.center());
        modifiers = Qt::ControlModifier;
    }
}

std::vector<std::vector<std::string>> rowTexts(const EventListModel& model)
{
    std::vector<std::vector<std::string>> result;
    for (const corvane::EventRow& row : model.rows()) {
        std::vector<std::string>& texts = result.emplace_back();
        for (std::size_t field = 0; field < corvane::kFieldCount; ++field) {
            texts.emplace_back(row.text(static_cast<corvane::Field>(field)));
        }
    }
    return result;
}

TEST_F(WindowTest, CopiedRowsPasteBackAsTheSameRowsAndNothingElseInTheListCopies)
{
    // TCP, UDP and another protocol with its token; UTC and local batches.
    const QString icmp =
        QStringLiteral("3/14/2006 09:12:03.500%1  -  (ICMP) <8:0> 192.0.2.10  >>>  198.51.100.7");
    for (const bool utc : {true, false}) {
        SCOPED_TRACE(utc ? "UTC" : "local");
        QString batch = utcLine(12, 1) + "\n" + utcLine(12, 2, 7, QStringLiteral("UDP"), 53) + "\n" +
                        icmp.arg(QStringLiteral(" UTC")) + "\n" + utcLine(12, 4);
        if (!utc) {
            batch.replace(QStringLiteral(" UTC"), QString());
        }
        Control<QPushButton>(*form, "btnClear")->click();
        setClipboardText(batch);
        openAndCloseMenu();
        Control<QAction>(*form, "mnuPasteEvents")->trigger();
        ASSERT_EQ(model().rowCount(), 4);
        const std::vector<std::vector<std::string>> loaded = rowTexts(model());
        auto* list = Control<EventListView>(*form, "lvEvents");

        // Ctrl+C with a current row and no selection leaves the clipboard as it was.
        list->setFocus();
        list->selectionModel()->setCurrentIndex(model().index(1, EventListModel::ColSrcIp),
                                                QItemSelectionModel::NoUpdate);
        ASSERT_FALSE(list->selectionModel()->hasSelection());
        setClipboardText(QStringLiteral("the user's own text"));
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's own text"));
        EXPECT_FALSE(Control<QAction>(*form, "mnuCopyEvents")->isEnabled());

        // Rows 3, 1 and 2 selected: Ctrl+C copies them in the list's order, through the menu's item too.
        clickRows(list, {3, 1, 2});
        ASSERT_EQ(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        EXPECT_EQ(copied.count(QLatin1Char('\n')), 3) << copied.toStdString();
        setClipboardText(QString());
        openAndCloseMenu();
        ASSERT_TRUE(Control<QAction>(*form, "mnuCopyEvents")->isEnabled());
        Control<QAction>(*form, "mnuCopyEvents")->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), copied);

        // Pasted into an empty list, they are the rows that were selected.
        Control<QPushButton>(*form, "btnClear")->click();
        list->setFocus();
        openAndCloseMenu();
        QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(rowTexts(model()),
                  (std::vector<std::vector<std::string>>{loaded[1], loaded[2], loaded[3]}));
        EXPECT_EQ(model().headerData(EventListModel::ColDateTime, Qt::Horizontal, Qt::DisplayRole).toString(),
                  utc ? QStringLiteral("Date/Time (UTC)") : QStringLiteral("Date/Time"));
    }
}

/// Clipboard data whose owner lets go of its text after `answers` questions about it, as another
/// program may between the paste's check and its read.
class TextThatGoes final : public QMimeData
{
public:
    TextThatGoes(QString text, int answers) : m_text(std::move(text)), m_answers(answers) {}

    bool hasFormat(const QString& mimeType) const override
    {
        return mimeType == QStringLiteral("text/plain") && m_asked++ < m_answers;
    }
    QStringList formats() const override
    {
        return m_asked < m_answers ? QStringList{QStringLiteral("text/plain")} : QStringList{};
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override
    {
        return mimeType == QStringLiteral("text/plain") && m_asked < m_answers ? QVariant(m_text)
                                                                               : QVariant();
    }

private:
    QString m_text;
    int m_answers;
    mutable int m_asked = 0;
};

TEST_F(WindowTest, ClipboardThatLosesItsTextBeforeTheReadFailsThePaste)
{
    setClipboardText(utcLine(7, 3));
    openAndCloseMenu();
    Control<QAction>(*form, "mnuPasteEvents")->trigger();
    ASSERT_EQ(model().rowCount(), 1);
    const std::string subjectZone = form->subjectZone();

    // The menu's opening and the paste's check see text; the read finds none.
    QGuiApplication::clipboard()->setMimeData(new TextThatGoes(utcLine(7, 4), 2));
    openAndCloseMenu();
    ASSERT_TRUE(Control<QAction>(*form, "mnuPasteEvents")->isEnabled());
    StatusRecorder status(Control<StatusPanels>(*form, "StatusBar"));
    Control<QAction>(*form, "mnuPasteEvents")->trigger();

    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText(),
              QStringLiteral("Error - Cannot open clipboard"));
    EXPECT_EQ(model().rowCount(), 1);
    // No loading pass ran: the batch's caption and zone suffixes are those of the last load.
    EXPECT_EQ(model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Date/Time (UTC)"));
    EXPECT_EQ(form->subjectZone(), subjectZone);
    EXPECT_EQ(std::find(status.texts.begin(), status.texts.end(), "Loading Events"), status.texts.end());
    EXPECT_FALSE(Control<StatusPanels>(*form, "StatusBar")->isGaugeVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WindowTest, MalformedLineEndsTheLoadButKeepsEarlierRows)
{
    setClipboardText(utcLine(8, 1) + "\n" + utcLine(8, 2) + "\nnot an event line\n" + utcLine(8, 3));
    openAndCloseMenu();
    StatusRecorder status(Control<StatusPanels>(*form, "StatusBar"));
    Control<QAction>(*form, "mnuPasteEvents")->trigger();

    EXPECT_EQ(model().rowCount(), 2);
    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText(),
              QStringLiteral("Error - Invalid variant type conversion"));
    EXPECT_FALSE(Control<StatusPanels>(*form, "StatusBar")->isGaugeVisible());
    ASSERT_FALSE(status.positions.empty());
    EXPECT_EQ(status.positions.back(), 0);
    EXPECT_EQ(status.events.back(), "hide");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The list is usable again: a later paste adds rows that the view shows at once.
    setClipboardText(utcLine(8, 4));
    Control<QAction>(*form, "mnuPasteEvents")->trigger();
    EXPECT_EQ(model().rowCount(), 3);
    EXPECT_EQ(Control<EventListView>(*form, "lvEvents")->model()->rowCount(), 3);
    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText(), QStringLiteral("1 Events Loaded"));
    EXPECT_TRUE(Control<EventListView>(*form, "lvEvents")
                    ->visualRect(Control<EventListView>(*form, "lvEvents")->model()->index(2, 1))
                    .isValid());
}

TEST_F(WindowTest, ExcludedPortFollowsTheCheckBox)
{
    setClipboardText(utcLine(9, 1, 0, "UDP", 137) + "\n" + utcLine(9, 2, 0, "TCP", 80));
    openAndCloseMenu();
    Control<QAction>(*form, "mnuPasteEvents")->trigger();
    EXPECT_EQ(model().rowCount(), 1);
    Control<QCheckBox>(*form, "chkToss137")->setChecked(false);
    Control<QAction>(*form, "mnuPasteEvents")->trigger();
    EXPECT_EQ(model().rowCount(), 3);
}

std::unique_ptr<QMimeData> textData(const QString& text)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

/// Drags data over the list and drops it as a drag source offering `actions` would.
/// Returns whether the entering drag was accepted and the drop's action.
struct DragResult
{
    bool enterAccepted = false;
    Qt::DropAction enterAction = Qt::IgnoreAction;
    bool dropAccepted = false;
    Qt::DropAction dropAction = Qt::IgnoreAction;
};

DragResult dragOnto(QWidget* target, const QMimeData& data, Qt::DropActions actions)
{
    DragResult result;
    const QPointF point(30, 30);
    QDragEnterEvent enter(point.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    result.enterAccepted = enter.isAccepted();
    result.enterAction = enter.dropAction();
    if (!result.enterAccepted) {
        return result;
    }
    QDropEvent drop(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    result.dropAccepted = drop.isAccepted();
    result.dropAction = drop.dropAction();
    return result;
}

TEST_F(WindowTest, DropLoadsTextExactlyAsAPasteWould)
{
    const QString text = utcLine(10, 1) + "\n\n" + utcLine(10, 2);
    // The paste of the same text, in a second window, is the reference.
    std::vector<std::string> pastedRows;
    std::string pastedStatus;
    {
        MainWindow other(corvane::RegionalSettings::EnglishUnitedStates(), services());
        setClipboardText(text);
        other.onMenuAboutToShow();
        Control<QAction>(other, "mnuPasteEvents")->trigger();
        for (const corvane::EventRow& row : other.model()->rows()) {
            pastedRows.emplace_back(row.text(corvane::Field::DateTime));
        }
        pastedStatus = Control<StatusPanels>(other, "StatusBar")->statusText().toStdString();
    }
    ASSERT_EQ(pastedStatus, "Error - Invalid variant type conversion"); // the empty line in the middle

    const auto data = textData(text);
    const DragResult result = dragOnto(Control<EventListView>(*form, "lvEvents")->viewport(), *data,
                                       Qt::CopyAction | Qt::MoveAction);
    EXPECT_TRUE(result.enterAccepted);
    EXPECT_EQ(result.enterAction, Qt::CopyAction);
    EXPECT_TRUE(result.dropAccepted);
    // The source keeps its text.
    EXPECT_EQ(result.dropAction, Qt::CopyAction);
    // The drop event only takes the text: the load (which may ask, or fail into a box) runs after
    // the drag has ended.
    EXPECT_TRUE(dateTimes().empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(dateTimes(), pastedRows);
    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText().toStdString(), pastedStatus);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    const auto good = textData(utcLine(10, 3));
    dragOnto(Control<EventListView>(*form, "lvEvents")->viewport(), *good, Qt::CopyAction);
    QCoreApplication::processEvents();
    EXPECT_EQ(Control<StatusPanels>(*form, "StatusBar")->statusText(), QStringLiteral("1 Events Loaded"));
}

/// Drags text over the window and drops it at a point of the window, as the desktop delivers a
/// drag: the window finds the widget under the point that takes drops. Returns whether the drop
/// was accepted.
bool dropOnWindow(QWidget& window, const QPoint& point, const QMimeData& data)
{
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.windowHandle(), &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.windowHandle(), &drop);
    QCoreApplication::processEvents();
    return drop.isAccepted();
}

TEST_F(WindowTest, EveryPartOfTheListTakesDrops)
{
    // Enough rows for the vertical scroll bar.
    QString rows;
    for (int second = 0; second < 60; ++second) {
        rows += utcLine(13, second) + "\n";
    }
    setClipboardText(rows);
    openAndCloseMenu();
    Control<QAction>(*form, "mnuPasteEvents")->trigger();
    auto* list = Control<EventListView>(*form, "lvEvents");
    // The view lays the new rows out once the event loop runs.
    QCoreApplication::processEvents();
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());

    const struct
    {
        const char* part;
        QWidget* widget;
    } parts[] = {
        {"rows", list->viewport()}, {"header", list->header()}, {"scroll bar", list->verticalScrollBar()}};
    int minute = 20;
    for (const auto& [part, widget] : parts) {
        SCOPED_TRACE(part);
        const int before = model().rowCount();
        const auto data = textData(utcLine(minute++, 0));
        EXPECT_TRUE(dropOnWindow(*form, widget->mapTo(form.get(), widget->rect().center()), *data));
        EXPECT_EQ(model().rowCount(), before + 1);
    }
    // The settings area above the list still refuses them.
    const auto data = textData(utcLine(minute, 0));
    QWidget* host = Control<QLineEdit>(*form, "txtHost");
    EXPECT_FALSE(dropOnWindow(*form, host->mapTo(form.get(), host->rect().center()), *data));
}

TEST_F(WindowTest, DragWithoutTextOrCopyIsRefused)
{
    QMimeData picture;
    picture.setImageData(QImage(4, 4, QImage::Format_RGB32));
    // A link to anything but a local file is not a log to read.
    picture.setUrls({QUrl(QStringLiteral("https://example.org/kern.log"))});
    EXPECT_FALSE(dragOnto(Control<EventListView>(*form, "lvEvents")->viewport(), picture,
                          Qt::CopyAction | Qt::MoveAction)
                     .enterAccepted);

    // A source that only lets its text be moved is refused too: this target only copies.
    const auto data = textData(utcLine(11, 1));
    EXPECT_FALSE(
        dragOnto(Control<EventListView>(*form, "lvEvents")->viewport(), *data, Qt::MoveAction).enterAccepted);
    EXPECT_EQ(model().rowCount(), 0);

    // Only the list takes drops.
    EXPECT_TRUE(Control<EventListView>(*form, "lvEvents")->viewport()->acceptDrops());
    for (QWidget* widget :
         {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(Control<QFrame>(*form, "AdvPanel1")),
          static_cast<QWidget*>(Control<QLineEdit>(*form, "txtAuthorID")),
          static_cast<QWidget*>(Control<StatusPanels>(*form, "StatusBar"))}) {
        EXPECT_FALSE(widget->acceptDrops()) << widget->objectName().toStdString();
    }
}

} // namespace
