// SPDX-License-Identifier: GPL-3.0-or-later
#include "OlderEventPrompt.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace {

/// A message box whose close box answers OK. A plain QMessageBox treats closing like Escape,
/// which here would remove the row: closing the question away must keep the event.
class OlderEventBox final : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

    bool closedWithoutButton() const { return m_closedWithoutButton; }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (clickedButton() == nullptr) {
            m_closedWithoutButton = true;
        }
        // Skips QMessageBox's own handling, which would click the Escape button.
        QDialog::closeEvent(event);
    }

private:
    bool m_closedWithoutButton = false;
};

} // namespace

corvane::PromptPlacement corvane::PlacePrompt(const WindowBounds& window)
{
    // Integer division truncates toward zero, which is what places the box on a window that sits
    // partly off the left or top edge of the screen.
    const int left = window.left + window.width / 2;
    const int top = window.top + window.height / 2;
    PromptPlacement placement;
    if (left >= 0) {
        placement.left = left;
    }
    if (top >= 0) {
        placement.top = top;
    }
    return placement;
}

corvane::OlderEventAnswer ShowOlderEventPrompt(QWidget* parent, const corvane::PromptPlacement& placement)
{
    using corvane::OlderEventAnswer;

    OlderEventBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                      QStringLiteral("Event is older then last sent event, keep it?"), QMessageBox::NoButton,
                      parent);
    box.setObjectName(QStringLiteral("OlderEventPrompt"));
    box.setTextFormat(Qt::PlainText);
    // All four share one role: a button box keeps buttons of one role in the order they were
    // added, whatever the style's ordering of roles, so they stand left to right as listed here.
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::ActionRole);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::ActionRole);
    QPushButton* noToAll = box.addButton(QStringLiteral("N&o to All"), QMessageBox::ActionRole);
    QPushButton* yesToAll = box.addButton(QStringLiteral("Yes to &All"), QMessageBox::ActionRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(no);

    // The default place is centred on the screen; the placement overrides the axes it sets.
    box.adjustSize();
    QRect frame = box.frameGeometry();
    frame.moveCenter(box.screen()->availableGeometry().center());
    box.move(placement.left.value_or(frame.left()), placement.top.value_or(frame.top()));

    box.exec();

    QAbstractButton* clicked = box.clickedButton();
    if (clicked == no) {
        return OlderEventAnswer::No;
    }
    if (clicked == noToAll) {
        return OlderEventAnswer::NoToAll;
    }
    if (clicked == yesToAll) {
        return OlderEventAnswer::YesToAll;
    }
    // OK, the close box, or anything else that ends the box without a choice keeps the row.
    return OlderEventAnswer::Ok;
}
