// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventArea.h"

#include "DisplayLine.h"
#include "EventListModel.h"
#include "EventListView.h"
#include "FontScale.h"
#include "WaitCursor.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The design's pixel sizes at an 8-point font (FontScale grows them with the font).
constexpr int kListMargin = 6;
constexpr int kListTop = 11;
constexpr int kButtonRow = 31; // the row below the list: 25-pixel buttons and their room
constexpr int kButtonHeight = 25;
constexpr int kScrubWidth = 50;
constexpr int kWideButton = 174;
constexpr int kButtonGap = 4;

} // namespace

EventArea::EventArea(EventListModel* model, QWidget* parent) : QFrame(parent), m_model(model)
{
    setObjectName(QStringLiteral("Panel2"));
    m_list = new EventListView(this);
    m_list->setObjectName(QStringLiteral("lvEvents"));
    m_list->setModel(model);

    const QFont& text = font();
    const auto px = [&text](int designPixels) { return Scaled(designPixels, text); };
    const auto button = [this, &px](const char* caption, const char* name, int designWidth) {
        auto* made = new QPushButton(QString::fromLatin1(caption), this);
        made->setObjectName(QLatin1String(name));
        made->setAutoDefault(false);
        made->setDefault(false);
        // The caption with the style's room around it, at least the design's width.
        const int captionWidth = made->fontMetrics().horizontalAdvance(made->text()) + px(12);
        made->setFixedWidth(std::max(px(designWidth), captionWidth));
        made->setMinimumHeight(px(kButtonHeight));
        return made;
    };
    m_scrub = button("Scrub", "btnScrub", kScrubWidth);
    m_send = button("Send", "btnSend", kWideButton);
    m_clear = button("Clear", "btnClear", kWideButton);

    auto* area = new QVBoxLayout(this);
    const int buttonGap = (kButtonRow - kButtonHeight) / 2;
    area->setContentsMargins(px(kListMargin), px(kListTop), px(kListMargin), px(buttonGap));
    area->setSpacing(px(buttonGap));
    area->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(px(kButtonGap));
    buttons->addWidget(m_scrub);
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    buttons->addWidget(m_clear);
    area->addLayout(buttons);
    createMenu();
}

void EventArea::createMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    const auto item = [this](const char* text, const char* name) {
        auto* action = new QAction(QString::fromUtf8(text), this);
        action->setObjectName(QLatin1String(name));
        m_menu->addAction(action);
        return action;
    };
    m_pasteEvents = item("Paste Events", "mnuPasteEvents");
    m_copyEvents = item("Copy Events", "mnuCopyEvents");
    m_menu->addSeparator();
    m_openLog = item("Open Log\u2026", "mnuOpenLog");
    m_reportOptions = item("Report Options\u2026", "mnuReportOptions");
    m_previewReport = item("Preview Report\u2026", "mnuPreviewReport");

    // Ctrl+V and Ctrl+C reach their items only while the list has the focus; in an edit box they
    // paste and copy there. No edit box takes Ctrl+O: it opens logs wherever the focus is.
    m_pasteEvents->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    m_copyEvents->setShortcut(QKeySequence::Copy);
    for (QAction* action : {m_pasteEvents, m_copyEvents}) {
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setEnabled(false);
        m_list->addAction(action);
    }
    m_openLog->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_openLog->setShortcutContext(Qt::WindowShortcut);

    // "Copy Events" is enabled while rows are selected, so that Ctrl+C works without the menu ever
    // opening. Clear and Scrub let go of selected rows without a selection change.
    const auto followSelection = [this] {
        m_copyEvents->setEnabled(m_list->selectionModel()->hasSelection());
    };
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, followSelection);
    connect(m_model, &QAbstractItemModel::modelReset, this, followSelection);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, followSelection);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, followSelection);
    connect(m_menu, &QMenu::aboutToShow, this, &EventArea::onMenuAboutToShow);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { m_menu->popup(m_list->viewport()->mapToGlobal(position)); });
}

void EventArea::onMenuAboutToShow()
{
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    m_pasteEvents->setEnabled(clipboard != nullptr && clipboard->hasText());
}

void EventArea::copySelectedRows()
{
    if (!m_list->selectionModel()->hasSelection()) {
        return;
    }
    WaitCursor cursor;
    // The rows' times are UTC when the list's Date/Time caption says so, as after a UTC batch.
    const bool utc = m_model->headerData(EventListModel::ColDateTime, Qt::Horizontal, Qt::DisplayRole)
                         .toString()
                         .contains(QLatin1String("UTC"));
    const std::string text = corvane::FormatDisplayLines(m_model->rows(), m_list->selectedRows(), utc);
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}
