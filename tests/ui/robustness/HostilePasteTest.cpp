// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile text through the window's paste gesture and loading: a clear error or a sound result,
// never a crash or a hang, and the list stays usable afterwards.
#include "LogLoadController.h"
#include "LoopbackSmtp.h"
#include "ReportComposition.h"
#include "RobustnessSupport.h"
#include "WindowControls.h"
#include "WindowRecorders.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QUtf8StringView>
#include <functional>
#include <gmock/gmock.h>
#include <optional>

namespace robustness {
namespace {

using ::testing::StartsWith;

constexpr int kMegabyte = 1 << 20;

/// An ICMP line: everything after the direction separator is its Dest IP, so hostile text there
/// reaches the row unchanged.
std::string IcmpLine(int second, std::string_view tail)
{
    std::string line = UtcLine(second);
    line.replace(line.find("(TCP) "), 6, "(ICMP) ");
    line.resize(line.find(" : 4321"));
    line += "  >>>  198.51.100.7";
    line += tail;
    return line;
}

QString Q(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool ValidUtf8(std::string_view text)
{
    return QUtf8StringView(text.data(), static_cast<qsizetype>(text.size())).isValidUtf8();
}

class HostilePaste : public RobustWindowTest
{
protected:
    /// The user's paste: the text on the clipboard, the context menu opened, "Paste Events" chosen.
    QString Paste(const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        form->onMenuAboutToShow();
        EXPECT_TRUE(Control<QAction>(*form, "mnuPasteEvents")->isEnabled());
        form->onPasteEvents();
        // A block that is no display lines is read as a log, on the worker: its end is awaited.
        auto* reader = Control<LogLoadController>(*form, "LogLoadController");
        if (reader->running()) {
            QSignalSpy finished(reader, &LogLoadController::finished);
            EXPECT_TRUE(finished.wait(120000));
        }
        finishAndDraw();
        return status();
    }
};

struct PasteCase
{
    const char* name;
    std::function<QString()> text;
    std::string status; ///< the whole status text, or its start when `statusIsPrefix`
    bool statusIsPrefix;
    std::size_t rows; ///< rows in the list afterwards
};

void PrintTo(const PasteCase& c, std::ostream* out)
{
    *out << c.name;
}

class PasteCases : public HostilePaste, public ::testing::WithParamInterface<PasteCase>
{
};

TEST_P(PasteCases, ClearErrorOrSoundResult)
{
    const PasteCase& c = GetParam();
    const std::string shown = Paste(c.text()).toStdString();
    if (c.statusIsPrefix) {
        EXPECT_THAT(shown.substr(0, 200), StartsWith(c.status));
    } else {
        EXPECT_EQ(shown.substr(0, 200), c.status);
    }
    EXPECT_EQ(model().rows().size(), c.rows);
    for (const corvane::EventRow& row : model().rows()) {
        for (std::size_t field = 0; field < corvane::kFieldCount; ++field) {
            EXPECT_TRUE(ValidUtf8(row.text(static_cast<corvane::Field>(field))));
        }
    }
    expectUsable();
}

const std::string kInvalidConversion = "Error - Invalid variant type conversion";
// Text whose first line is no display line is read as a firewall's log: every line of it that is no
// firewall line is skipped and counted, never an error.
const std::string kOneLineSkipped = "0 Events Loaded, 1 lines skipped";

INSTANTIATE_TEST_SUITE_P(
    Texts, PasteCases,
    ::testing::Values(
        PasteCase{"OneMegabyteOfLetters", [] { return QString(kMegabyte, QLatin1Char('A')); },
                  kOneLineSkipped, false, 0},
        PasteCase{"OneMegabyteDestIp", [] { return Q(IcmpLine(1, std::string(kMegabyte, 'x'))); },
                  "1 Events Loaded", false, 1},
        PasteCase{"OneMegabyteDestPort", [] { return Q(UtcLine(1) + std::string(kMegabyte, '9')); },
                  "Error - '80999", true, 0},
        PasteCase{
            "NulEndsTheText",
            [] { return Q(UtcLine(1)) + QChar(0) + Q(UtcLine(2)) + QStringLiteral("\r\n") + Q(UtcLine(3)); },
            "1 Events Loaded", false, 1},
        // The text ends at its first NUL: no lines, a pass over nothing.
        PasteCase{"NulFirst", [] { return QChar(0) + Q(UtcLine(1)); }, "0 Events Loaded", false, 0},
        PasteCase{"ControlCharactersInARow",
                  [] {
                      std::string controls;
                      for (char c = 1; c < 32; ++c) {
                          if (c != '\r' && c != '\n') {
                              controls += c;
                          }
                      }
                      return Q(IcmpLine(1, controls + '\x7f'));
                  },
                  "1 Events Loaded", false, 1},
        PasteCase{"ControlCharacterInTheDate",
                  [] {
                      std::string line = UtcLine(1);
                      line[2] = '\x1b';
                      return Q(line);
                  },
                  kOneLineSkipped, false, 0},
        PasteCase{"LoneSurrogatesInARow",
                  [] {
                      return Q(IcmpLine(1, " ")) + QChar(0xD800) + QStringLiteral("x") + QChar(0xDFFF) +
                             QChar(0xDBFF);
                  },
                  "1 Events Loaded", false, 1},
        PasteCase{"LoneSurrogateInTheDate",
                  [] {
                      QString line = Q(UtcLine(1));
                      line[3] = QChar(0xDC00);
                      return line;
                  },
                  kOneLineSkipped, false, 0},
        PasteCase{"MillionEmptyLines", [] { return QString(1000000, QLatin1Char('\n')); },
                  "0 Events Loaded, 1000000 lines skipped", false, 0},
        PasteCase{"MillionEmptyCrLfLinesAfterAnEvent",
                  [] { return Q(UtcLine(1)) + QStringLiteral("\r\n").repeated(1000000) + Q(UtcLine(2)); },
                  kInvalidConversion, false, 1}),
    [](const ::testing::TestParamInfo<PasteCase>& info) { return std::string(info.param.name); });

// Bytes that are not UTF-8 reach the loading pass only from a caller that hands it raw lines; the
// rows they make still sort, draw, scrub and compose.
TEST_F(HostilePaste, InvalidUtf8BytesLoadSortAndCompose)
{
    const std::vector<std::string> lines = {
        IcmpLine(1, std::string("\xff\xfe\xc0\x80\xed\xa0\x80", 7)),
        IcmpLine(2, std::string("\0\0\x80", 3)),
        UtcLine(3).replace(UtcLine(3).find("192.0.2.10"), 10, "\xf4\x90\x80\x80"),
    };
    EXPECT_EQ(load(lines), QStringLiteral("3 Events Loaded"));
    ASSERT_EQ(model().rows().size(), 3u);
    for (int column = EventListModel::ColSend; column < EventListModel::ColumnCount; ++column) {
        model().ClickHeader(column);
        finishAndDraw();
        EXPECT_EQ(model().rows().size(), 3u);
    }
    std::vector<std::string> body;
    corvane::ComposeReport(model().rows(), "4711", 0, form->recordZone(), form->regionalSettings(), body,
                           [](std::size_t) {});
    EXPECT_EQ(body.size(), 3u);
    model().setData(model().index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    form->onScrubClicked();
    finishAndDraw();
    EXPECT_EQ(status(), QStringLiteral("1 Events Removed"));
    expectUsable();
}

// Rows with control characters in them go out in a mail a real server accepts.
TEST_F(HostilePaste, ControlCharactersMailCleanly)
{
    std::string controls;
    for (char c = 1; c < 32; ++c) {
        if (c != '\r' && c != '\n') {
            controls += c;
        }
    }
    ASSERT_EQ(Paste(Q(IcmpLine(1, controls)) + QStringLiteral("\n") + Q(IcmpLine(2, ".\x7f"))),
              QStringLiteral("2 Events Loaded"));
    corvane::test::LoopbackSmtp server;
    Control<QLineEdit>(*form, "txtHost")->setText(server.host());
    Control<QLineEdit>(*form, "txtTo")->setText(QStringLiteral("reports@dshield.example"));
    Control<QLineEdit>(*form, "txtFrom")->setText(QStringLiteral("reporter@example.org"));
    Control<QLineEdit>(*form, "txtAuthorID")->setText(QStringLiteral("4711"));
    Control<QPushButton>(*form, "btnSend")->click();
    EXPECT_TRUE(windowtest::WaitForSendEnd(*form));
    EXPECT_EQ(status(), QStringLiteral("2 Events Sent"));
    const std::optional<std::string> line = server.nextMail(std::chrono::milliseconds(20000));
    ASSERT_TRUE(line.has_value());
    const std::optional<QString> message = QString::fromStdString(*line);
    // The records arrive whole: one line each, the control characters inside them.
    EXPECT_TRUE(message->contains(QStringLiteral("\\t198.51.100.7\\u0001\\u0002")));
}

} // namespace
} // namespace robustness
