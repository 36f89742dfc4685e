// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

/// Takes text dropped onto one widget. Offers the copy effect only, so the drag source keeps its
/// text, and refuses a drag that carries no text as it enters, so such a drag shows no drop effect.
/// Plain text (in any character set) is the text form it reads. The drop is handled synchronously, within the
/// drop event.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_target;
    /// A scroll area's viewport, which is sent its drag events directly (its area handles them).
    QPointer<QWidget> m_viewport;
};
