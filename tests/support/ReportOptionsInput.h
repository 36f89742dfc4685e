// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Report Options as a user sets them: through the list's menu and the real dialog.

#include "ReportOptions.h"
#include "WindowControls.h"
#include "WindowRecorders.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <functional>
#include <gtest/gtest.h>

namespace windowtest {

/// Chooses "Report Options…" in the window's list menu and runs `action` on the dialog once it
/// shows. A dialog the action leaves open is cancelled, so that a failed expectation inside the
/// action cannot leave the test waiting. Returns whether the dialog came.
inline bool WithReportOptionsDialog(QWidget& window, const std::function<void(QWidget* dialog)>& action)
{
    ModalAnswer answer([&action](QWidget* dialog) {
        action(dialog);
        if (dialog->isVisible()) {
            dialog->close();
        }
    });
    Control<QAction>(window, "mnuReportOptions")->trigger();
    return answer.seen() == 1;
}

/// Sets the options through the dialog: fields filled, OK clicked. Fails the test when the dialog
/// does not come or does not take them.
inline void SetReportOptions(QWidget& window, const corvane::ReportOptions& options)
{
    const bool came = WithReportOptionsDialog(window, [&](QWidget* dialog) {
        Control<QPlainTextEdit>(*dialog, "txtNeverSources")
            ->setPlainText(QString::fromStdString(options.sources));
        Control<QLineEdit>(*dialog, "txtNeverPorts")->setText(QString::fromStdString(options.ports));
        Control<QCheckBox>(*dialog, "chkMaskAddress")->setChecked(options.maskAddress);
        Control<QSpinBox>(*dialog, "spnLargestMail")->setValue(options.largestMailMiB);
        Control<QPushButton>(*dialog, "btnOK")->click();
        EXPECT_FALSE(dialog->isVisible()) << Control<QLabel>(*dialog, "lblProblem")->text().toStdString();
    });
    EXPECT_TRUE(came);
}

} // namespace windowtest
