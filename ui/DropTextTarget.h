// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

/// Takes text and local files dropped onto one widget. Offers the copy effect only, so the drag
/// source keeps what it dragged, and refuses a drag that carries neither as it enters, so such a
/// drag shows no drop effect. Plain text (in any character set) is the text form it reads; a URI
/// list of local files (as file managers drag them) is read as those files, even where the drag
/// offers their paths as text too. Links to anything but local files are neither. The drop is handled
/// synchronously, within the drop event.
class DropTextTarget final : public QObject
{
    Q_OBJECT
public:
    explicit DropTextTarget(QObject* parent = nullptr);
    ~DropTextTarget() override;

    /// Starts taking drops on the whole widget: a drag over any part of it that takes no drops
    /// itself (a list's header, its scroll bars, its viewport) reaches the widget. Binding another
    /// widget first releases the current one.
    void bind(QWidget* target);
    /// Stops taking drops; the widget accepts no drops afterwards. Idempotent.
    void release();
    QWidget* target() const { return m_target; }

signals:
    /// Text has been dropped on the bound widget.
    void dropped(const QString& text);
    /// Local files have been dropped on the bound widget: their paths, in the drag's order.
    void filesDropped(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_target;
    /// A scroll area's viewport, which is sent its drag events directly (its area handles them).
    QPointer<QWidget> m_viewport;
};
