// SPDX-License-Identifier: GPL-3.0-or-later
#include "DropTextTarget.h"

#include <QAbstractScrollArea>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <algorithm>

namespace {

/// Plain text in any character set. A list of links alone is not taken for text: it is never
/// event lines.
bool offersPlainText(const QMimeData& data)
{
    const QStringList formats = data.formats();
    return std::any_of(formats.begin(), formats.end(),
                       [](const QString& format) { return format.startsWith(QLatin1String("text/plain")); });
}

/// The local files a drag carries (a file manager's URI list), in its order; links to anything
/// else are not files to read.
QStringList localFiles(const QMimeData& data)
{
    QStringList files;
    if (!data.hasUrls()) {
        return files;
    }
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            files.append(url.toLocalFile());
        }
    }
    return files;
}

bool offersCopyableText(const QDropEvent& event)
{
    return event.mimeData() != nullptr && offersPlainText(*event.mimeData()) &&
           event.possibleActions().testFlag(Qt::CopyAction);
}

bool offersCopyableFiles(const QDropEvent& event)
{
    return event.mimeData() != nullptr && !localFiles(*event.mimeData()).isEmpty() &&
           event.possibleActions().testFlag(Qt::CopyAction);
}

bool offersSomethingToRead(const QDropEvent& event)
{
    return offersCopyableFiles(event) || offersCopyableText(event);
}

} // namespace

DropTextTarget::DropTextTarget(QObject* parent) : QObject(parent) {}

DropTextTarget::~DropTextTarget()
{
    release();
}

void DropTextTarget::bind(QWidget* target)
{
    release();
    m_target = target;
    if (m_target) {
        // The desktop hands a drag over a child that takes no drops (a list's header, its scroll
        // bars) to the nearest ancestor that does: the widget, so every part of it leads here.
        m_target->setAcceptDrops(true);
        m_target->installEventFilter(this);
        // A scroll area's viewport takes the drag events over the area's middle itself.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(m_target.data())) {
            m_viewport = area->viewport();
            m_viewport->setAcceptDrops(true);
            m_viewport->installEventFilter(this);
        }
    }
}

void DropTextTarget::release()
{
    if (m_viewport) {
        m_viewport->removeEventFilter(this);
        m_viewport->setAcceptDrops(false);
    }
    if (m_target) {
        m_target->removeEventFilter(this);
        m_target->setAcceptDrops(false);
    }
    m_viewport = nullptr;
    m_target = nullptr;
}

bool DropTextTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == nullptr || (watched != m_target && watched != m_viewport)) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // The widget's own drag handling never sees the drag: this target alone decides.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (offersSomethingToRead(*drag)) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!offersSomethingToRead(*drop)) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // A file manager offers the files' paths as text too: the files are what is meant.
        if (const QStringList files = localFiles(*drop->mimeData()); !files.isEmpty()) {
            emit filesDropped(files);
            return true;
        }
        const QString text = drop->mimeData()->text();
        emit dropped(text);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
