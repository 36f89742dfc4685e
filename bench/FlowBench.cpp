// SPDX-License-Identifier: GPL-3.0-or-later
// The whole flow through the real window, on Qt's offscreen platform: a paste of generated Fenwatch
// lines from the clipboard to sorted rows on screen, a sort by each column, check propagation over
// every row, Scrub, Clear, the composition of the report body, and Send to a local aiosmtpd side by
// side with Python's smtplib. Each figure is also given as a ratio to a bare line scan of the same
// text (`wc -l` of the generated file), so that it reads the same on a faster or slower machine.
//
// Not a test: run a Release build by hand (scripts/bench.sh does), on a machine that is otherwise
// quiet:
//   corvane_bench_flow [--sizes 10000,100000,1000000] [--send-records 100000]
//                      [--split-send-records 1000000] [--rounds 3]
// --split-send-records sends to an aiosmtpd with its own size limit (32 MiB), so that the report
// goes in several mails; 0 leaves that part out.
// The settings the window loads and saves live in a temporary home that goes with the run.
#include "AddEvents.h"
#include "AddressList.h"
#include "EventListModel.h"
#include "EventListView.h"
#include "MailMessage.h"
#include "MainWindow.h"
#include "ReportComposition.h"
#include "ReportMails.h"
#include "ReportPreview.h"
#include "SendController.h"
#include "SettingsKeeper.h"
#include "StatusPanels.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

/// The window's control of the given type and object name; the run stops when it has none.
template <class Child> Child* Control(const QObject& window, const char* name)
{
    auto* child = window.findChild<Child*>(QString::fromLatin1(name));
    if (child == nullptr) {
        std::fprintf(stderr, "the window has no control named %s\n", name);
        std::abort();
    }
    return child;
}

using Clock = QElapsedTimer;

const char* const kAuthorId = "12345";
const char* const kFrom = "reporter@example.org";
const char* const kTo = "reports@dshield.example";

std::string TwoDigits(int value)
{
    return value < 10 ? '0' + std::to_string(value) : std::to_string(value);
}

std::string Address(std::mt19937& random)
{
    std::uniform_int_distribution<int> octet(1, 254);
    return std::to_string(octet(random)) + '.' + std::to_string(octet(random)) + '.' +
           std::to_string(octet(random)) + '.' + std::to_string(octet(random));
}

/// `count` event lines as Fenwatch's display copies them, in time order, all UTC or all local
/// time, dates in month/day/year: TCP and UDP with and without a "<a:b>" token, ICMP with and
/// without one, and (when `netbios`) one line in fifty a name-service event the pass drops.
QByteArray MakeText(std::size_t count, bool utc, bool netbios)
{
    std::mt19937 random(20060314 + static_cast<unsigned>(count) + (utc ? 1 : 0));
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> port(1, 65535);
    // Made in the one buffer that goes on the clipboard: a second copy would raise the peak
    // memory that the paste is measured by.
    QByteArray text;
    text.reserve(static_cast<qsizetype>(count * 96));
    std::string line;
    for (std::size_t i = 0; i < count; ++i) {
        line.clear();
        const std::size_t second = i / 4;
        const int day = 1 + static_cast<int>(second / 86400 % 28);
        line += "3/" + std::to_string(day) + "/2006 " + TwoDigits(static_cast<int>(second / 3600 % 24)) +
                ':' + TwoDigits(static_cast<int>(second / 60 % 60)) + ':' +
                TwoDigits(static_cast<int>(second % 60)) + '.' + std::to_string(100 + i % 900);
        line += utc ? " UTC  -  (" : "  -  (";
        const int kind = percent(random);
        const bool token = percent(random) < 40;
        if (kind < 70) {
            const bool udp = kind >= 45;
            // Name-service events only where asked for: any other port 137 would be dropped too.
            int destPort = port(random);
            destPort = netbios && kind % 50 == 0 ? 137 : destPort == 137 ? 138 : destPort;
            line += udp ? "UDP) " : "TCP) ";
            line += token ? "<0:0> " : "";
            line += Address(random) + " : " + std::to_string(port(random)) + "  >>>  " + Address(random) +
                    " : " + std::to_string(destPort);
        } else {
            line += "ICMP) ";
            line += token ? "<8:0> " : "";
            line += Address(random) + "  >>>  " + Address(random);
        }
        line += "\r\n";
        text.append(line.data(), static_cast<qsizetype>(line.size()));
    }
    return text;
}

void WriteFile(const QString& path, std::string_view bytes)
{
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

/// Seconds a program takes on the file, best of `rounds` runs (after one run that warms the cache).
double TimeProgram(const QString& program, const QStringList& arguments, int rounds)
{
    double best = 1e30;
    for (int round = 0; round <= rounds; ++round) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        Clock clock;
        clock.start();
        process.start(program, arguments);
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            throw std::runtime_error(program.toStdString() + " failed");
        }
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        if (round > 0) {
            best = std::min(best, seconds);
        }
    }
    return best;
}

/// A line of /proc/self/status ("VmHWM", "VmRSS") in bytes.
std::size_t ProcStatus(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').front().toULongLong() * 1024;
        }
    }
    return 0;
}

std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/// Lets the window finish what the last handler started and draws the list once, as the screen
/// would show it.
void Show(MainWindow& form)
{
    QCoreApplication::processEvents();
    Control<EventListView>(form, "lvEvents")->viewport()->repaint();
    Control<StatusPanels>(form, "StatusBar")->repaint();
    QCoreApplication::processEvents();
}

double Seconds(const std::function<void()>& work)
{
    Clock clock;
    clock.start();
    work();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

std::unique_ptr<MainWindow> MakeWindow()
{
    WindowServices services;
    services.settingsKeeper = corvane::SettingsKeeper::ForCurrentUser();
    services.mailTransportFactory = corvane::DefaultMailTransportFactory();
    services.questionBox = [](QWidget*, const corvane::PromptPlacement&) {
        return corvane::OlderEventAnswer::Ok;
    };
    services.clock = &corvane::NowLocal;
    auto form =
        std::make_unique<MainWindow>(corvane::RegionalSettings::EnglishUnitedStates(), std::move(services));
    form->loadSettings();
    form->resize(650, 523);
    form->show();
    Show(*form);
    return form;
}

void Expect(bool condition, const std::string& what)
{
    if (!condition) {
        throw std::runtime_error("unexpected: " + what);
    }
}

struct Row
{
    std::string name;
    double seconds = 0;
    double scanSeconds = 0; ///< what the ratio divides by; 0 for none
    std::string note;
};

class Table
{
public:
    void Add(std::size_t lines, Row row)
    {
        std::printf("  %-44s %9zu %12.4f", row.name.c_str(), lines, row.seconds);
        if (row.scanSeconds > 0) {
            std::printf(" %10.1f", row.seconds / row.scanSeconds);
        } else {
            std::printf(" %10s", "");
        }
        std::printf("  %s\n", row.note.c_str());
        std::fflush(stdout);
    }
    static void Header()
    {
        std::printf("  %-44s %9s %12s %10s  %s\n", "figure", "lines", "seconds", "ratio", "note");
    }
};

std::string Format(const char* format, double value)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

/// Pastes the text as the user does: on the clipboard, the context menu opened (which enables
/// "Paste Events"), the item chosen, and the list drawn. The clipboard holds the UTF-8 bytes, as
/// another program offers its copied text (and the bytes are shared, not copied, so the process
/// holds the one copy that the other program would hold).
double Paste(MainWindow& form, const QByteArray& text)
{
    auto* offered = new QMimeData;
    offered->setData(QStringLiteral("text/plain;charset=utf-8"), text);
    offered->setData(QStringLiteral("text/plain"), text);
    QGuiApplication::clipboard()->setMimeData(offered);
    QCoreApplication::processEvents();
    return Seconds([&] {
        form.onMenuAboutToShow();
        form.onPasteEvents();
        Show(form);
    });
}

void RunSize(std::size_t count, int rounds, const QTemporaryDir& work, Table& table)
{
    std::printf("\n== %zu lines\n", count);
    const QString utcFile = work.filePath(QStringLiteral("utc-%1.txt").arg(count));
    const QString localFile = work.filePath(QStringLiteral("local-%1.txt").arg(count));
    // Each text is made just before its paste and let go right after it, so that the peak memory is
    // the paste's own: the copied text on the clipboard, its lines, and the rows.
    auto makeText = [&](bool utc, const QString& file) {
        QByteArray text = MakeText(count, utc, true);
        WriteFile(file, std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        return text;
    };
    QByteArray localText = makeText(false, localFile);
    std::size_t expectedRows = 0;
    const double localScan = TimeProgram(QStringLiteral("wc"), {QStringLiteral("-l"), localFile}, rounds);
    table.Add(count, {"line scan: wc -l of the local-time text", localScan, 0,
                      Format("%.1f MB", static_cast<double>(QFile(localFile).size()) / 1e6)});

    auto form = MakeWindow();
    EventListModel& model = *form->model();
    // Sorted by Date/Time (descending) before the paste, so that the paste's one sort is a real one.
    model.ClickHeader(EventListModel::ColDateTime);

    const double localPaste = Paste(*form, localText);
    expectedRows = model.rows().size();
    Expect(Control<StatusPanels>(*form, "StatusBar")->statusText() ==
               QStringLiteral("%1 Events Loaded").arg(expectedRows),
           "local paste status: " + Control<StatusPanels>(*form, "StatusBar")->statusText().toStdString());
    table.Add(count, {"paste, local time, sorted by Date/Time", localPaste, localScan,
                      std::to_string(expectedRows) + " rows"});
    localText.clear();
    form->onClearClicked();
    Show(*form);

    QGuiApplication::clipboard()->clear();
    QCoreApplication::processEvents();
    QByteArray utcText = makeText(true, utcFile);
    // The figures below are read against the scan of the UTC text.
    const double scan = TimeProgram(QStringLiteral("wc"), {QStringLiteral("-l"), utcFile}, rounds);
    table.Add(count, {"line scan: wc -l of the UTC text", scan, 0,
                      Format("%.1f MB", static_cast<double>(QFile(utcFile).size()) / 1e6)});
    malloc_trim(0);
    const std::size_t heapBefore = HeapInUse();
    const std::size_t residentBefore = ProcStatus("VmRSS");

    const double utcPaste = Paste(*form, utcText);
    const std::size_t rows = model.rows().size();
    Expect(Control<StatusPanels>(*form, "StatusBar")->statusText() ==
               QStringLiteral("%1 Events Loaded").arg(rows),
           "UTC paste status: " + Control<StatusPanels>(*form, "StatusBar")->statusText().toStdString());
    Expect(Control<EventListView>(*form, "lvEvents")->model()->rowCount() == static_cast<int>(rows),
           "rows on screen");
    table.Add(count, {"paste, UTC, sorted by Date/Time", utcPaste, scan, std::to_string(rows) + " rows"});

    // What the rows keep: the copied text was there before the paste and still is.
    const std::size_t peak = ProcStatus("VmHWM");
    QGuiApplication::clipboard()->clear();
    QCoreApplication::processEvents();
    malloc_trim(0);
    const double heapPerRow =
        (static_cast<double>(HeapInUse()) - static_cast<double>(heapBefore)) / static_cast<double>(rows);
    const double residentPerRow =
        (static_cast<double>(ProcStatus("VmRSS")) - static_cast<double>(residentBefore)) /
        static_cast<double>(rows);
    table.Add(count, {"memory: peak resident (VmHWM) after paste", 0, 0,
                      Format("%.0f MB", static_cast<double>(peak) / 1e6) +
                          Format(", %.0f B/row with Qt's start-up and the clipboard's text",
                                 static_cast<double>(peak) / static_cast<double>(rows))});
    table.Add(count,
              {"memory: kept by the rows", 0, 0,
               Format("%.0f B/row heap", heapPerRow) + Format(", %.0f B/row resident", residentPerRow)});

    const char* const columns[] = {"Send",     "Date/Time", "Proto",    "Src IP",
                                   "Src Port", "Dest IP",   "Dest Port"};
    double slowestSort = 0;
    std::string slowestColumn;
    for (int column = EventListModel::ColSend; column < EventListModel::ColumnCount; ++column) {
        const double seconds = Seconds([&] {
            model.ClickHeader(column);
            Show(*form);
        });
        table.Add(count, {std::string("sort by ") + columns[column], seconds, scan,
                          model.sortOrder() == Qt::AscendingOrder ? "ascending" : "descending"});
        if (seconds > slowestSort) {
            slowestSort = seconds;
            slowestColumn = columns[column];
        }
    }
    table.Add(count, {"sort: slowest column after the paste", slowestSort, scan,
                      slowestColumn + "; goal: under 1 s"});
    // And back to the newest event first, as the Date/Time column was.
    model.ClickHeader(EventListModel::ColDateTime);
    Show(*form);

    {
        std::vector<std::string> body;
        corvane::TDateTime newest = 0;
        // Best of the rounds, each into an empty body as Send does it.
        double seconds = 1e30;
        for (int round = 0; round < rounds; ++round) {
            body = {};
            seconds = std::min(seconds, Seconds([&] {
                                   newest = corvane::ComposeReport(
                                       model.rows(), kAuthorId, 0, form->recordZone(),
                                       form->regionalSettings(), body, [](std::size_t) {});
                               }));
        }
        Expect(body.size() == rows && newest > 0, "composition");
        std::string joined;
        for (const std::string& line : body) {
            joined += line;
            joined += '\n';
        }
        const QString bodyFile = work.filePath(QStringLiteral("body-%1.txt").arg(count));
        WriteFile(bodyFile, joined);
        const double cat = TimeProgram(QStringLiteral("cat"), {bodyFile}, rounds);
        table.Add(count, {"line scan: cat of the report body", cat, 0,
                          Format("%.1f MB", static_cast<double>(joined.size()) / 1e6)});
        table.Add(count, {"composition (ComposeReport), ratio to cat", seconds, cat,
                          Format("%.2f x line scan", seconds / scan)});
        QFile::remove(bodyFile);
    }

    // The preview on every row ticked: the counts of the whole batch and the first mail's first
    // records, as the window's "Preview Report…" asks for them.
    for (const bool mask : {false, true}) {
        corvane::SendForm sendForm;
        sendForm.host = "127.0.0.1";
        sendForm.to = kTo;
        sendForm.from = kFrom;
        sendForm.authorId = kAuthorId;
        sendForm.subjectZone = form->subjectZone();
        sendForm.recordZone = form->recordZone();
        sendForm.maskAddress = mask;
        corvane::ReportPreview preview;
        double seconds = 1e30;
        for (int round = 0; round < rounds; ++round) {
            seconds = std::min(seconds, Seconds([&] {
                                   preview = corvane::PreviewReport(model.rows(), sendForm,
                                                                    form->regionalSettings());
                               }));
        }
        Expect(!preview.problem && preview.records == rows && preview.mails > 0, "preview");
        table.Add(count, {mask ? "preview (PreviewReport), masked" : "preview (PreviewReport)", seconds, scan,
                          std::to_string(preview.mails) + " mails of at most 10 MiB"});
    }

    // Every row selected, the first one current: unchecking it carries the change to all of them.
    EventListView& view = *Control<EventListView>(*form, "lvEvents");
    QAbstractItemModel& shown = *view.model();
    view.selectAll();
    view.selectionModel()->setCurrentIndex(shown.index(0, 0), QItemSelectionModel::NoUpdate);
    Show(*form);
    const double uncheckAll = Seconds([&] {
        shown.setData(shown.index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
        Show(*form);
    });
    Expect(std::none_of(model.rows().begin(), model.rows().end(), [](const auto& row) { return row.send(); }),
           "propagated uncheck");
    table.Add(count, {"check propagation, all rows selected: uncheck", uncheckAll, scan, ""});
    const double checkAll = Seconds([&] {
        shown.setData(shown.index(0, 0), Qt::Checked, Qt::CheckStateRole);
        Show(*form);
    });
    Expect(std::all_of(model.rows().begin(), model.rows().end(), [](const auto& row) { return row.send(); }),
           "propagated check");
    table.Add(count, {"check propagation, all rows selected: check", checkAll, scan, ""});

    // Half the rows unchecked, one by one with nothing selected (no propagation), then Scrub.
    view.clearSelection();
    for (std::size_t row = 1; row < rows; row += 2) {
        shown.setData(shown.index(static_cast<int>(row), 0), Qt::Unchecked, Qt::CheckStateRole);
    }
    Show(*form);
    const double scrub = Seconds([&] {
        form->onScrubClicked();
        Show(*form);
    });
    Expect(model.rows().size() == rows - rows / 2, "rows after Scrub");
    table.Add(count, {"Scrub, half the rows unchecked", scrub, scan,
                      Control<StatusPanels>(*form, "StatusBar")->statusText().toStdString()});

    const double clear = Seconds([&] {
        form->onClearClicked();
        Show(*form);
    });
    Expect(model.rows().empty(), "rows after Clear");
    table.Add(count, {"Clear", clear, scan, ""});

    form.reset();
    QFile::remove(utcFile);
    QFile::remove(localFile);
}

/// A helper process that prints "<PREFIX> <value>" lines; read with a bounded wait.
std::optional<QByteArray> WaitForLine(QProcess& process, const QByteArray& prefix, int timeoutMs)
{
    Clock clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith(prefix)) {
                return line.mid(prefix.size());
            }
        }
        if (process.state() == QProcess::NotRunning) {
            return std::nullopt;
        }
        process.waitForReadyRead(100);
    }
    return std::nullopt;
}

/// Sends `records` records through the window to a local aiosmtpd that takes messages up to
/// `sizeLimit` octets (0: aiosmtpd's own limit) and lists it as SIZE, so that Send cuts the report
/// into mails under it; then Python's smtplib sends the same mails (the program's own cut and
/// rendering, written to files) to the same server in one session of its own.
void RunSend(std::size_t records, std::uint64_t sizeLimit, int rounds, const QString& benchDir,
             const QTemporaryDir& work, Table& table)
{
    std::printf("\n== Send of %zu records to aiosmtpd on loopback (%s)\n", records,
                sizeLimit == 0 ? "aiosmtpd's own SIZE limit" : "SIZE above the report");
    QProcess server;
    // Ends the server on every way out, failures included.
    struct Stop
    {
        QProcess& process;
        ~Stop()
        {
            process.kill();
            process.waitForFinished(5000);
        }
    } stop{server};
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral("/usr/bin/python3"),
                 {benchDir + QStringLiteral("/flow_smtp_server.py"), QStringLiteral("--size-limit"),
                  QString::number(sizeLimit), QStringLiteral("--lifetime"), QStringLiteral("3600")});
    const std::optional<QByteArray> port = WaitForLine(server, "PORT ", 20000);
    Expect(port.has_value(), "the benchmark SMTP server did not start");
    const std::optional<QByteArray> limitText = WaitForLine(server, "SIZE ", 20000);
    Expect(limitText.has_value(), "the benchmark SMTP server named no limit");
    const std::uint64_t limit = limitText->toULongLong();

    auto form = MakeWindow();
    {
        const QByteArray bytes = MakeText(records, true, false);
        const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        std::vector<std::string_view> lines;
        for (std::size_t begin = 0; begin < text.size();) {
            const std::size_t end = text.find("\r\n", begin);
            lines.push_back(text.substr(begin, end - begin));
            begin = end + 2;
        }
        form->AddEvents(lines);
    }
    Expect(form->model()->rows().size() == records, "rows for Send");
    Control<QLineEdit>(*form, "txtHost")->setText(QStringLiteral("127.0.0.1:") + QString::fromLatin1(*port));
    Control<QLineEdit>(*form, "txtTo")->setText(QString::fromLatin1(kTo));
    Control<QLineEdit>(*form, "txtFrom")->setText(QString::fromLatin1(kFrom));
    Control<QLineEdit>(*form, "txtAuthorID")->setText(QString::fromLatin1(kAuthorId));

    // The same mails for smtplib: the same headers, cut and bodies, made by the program's own code.
    corvane::SendForm sendForm;
    sendForm.to = kTo;
    sendForm.from = kFrom;
    sendForm.authorId = kAuthorId;
    sendForm.subjectZone = form->subjectZone();
    sendForm.recordZone = form->recordZone();
    std::vector<std::string> body;
    // Send composes the report itself; this is how much of its time that part takes.
    const double compose = Seconds([&] {
        corvane::ComposeReport(form->model()->rows(), kAuthorId, 0, form->recordZone(),
                               form->regionalSettings(), body, [](std::size_t) {});
    });
    const corvane::ReportHeaders report = corvane::MakeReportHeaders(sendForm, false, "bench.test");
    const std::optional<corvane::ReportMails> mails =
        corvane::CutReport(report, corvane::TextLineSizes(body), limit);
    Expect(mails.has_value(), "the report's cut");
    const std::size_t mailCount = mails->parts.size();
    QStringList pythonArguments = {benchDir + QStringLiteral("/flow_smtplib_send.py"),
                                   QString::fromLatin1(*port), QString::fromLatin1(kFrom),
                                   QString::fromLatin1(kTo)};
    std::size_t octets = 0;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < mailCount; ++i) {
        const corvane::MailPart& part = mails->parts[i];
        const std::string rendered = corvane::RenderMailMessage(
            mails->messages[i],
            std::span<const std::string>(body).subspan(part.begin, part.end - part.begin));
        const QString file = work.filePath(QStringLiteral("message-%1.eml").arg(i));
        WriteFile(file, rendered);
        pythonArguments.push_back(file);
        octets += rendered.size();
        largest = std::max<std::size_t>(largest, part.wire);
    }
    body = {};

    const auto awaitMails = [&](const char* who) {
        for (std::size_t i = 0; i < mailCount; ++i) {
            Expect(WaitForLine(server, "RECEIVED ", 120000).has_value(),
                   std::string("the server got ") + who + "'s mail " + std::to_string(i + 1));
        }
    };
    double bestCorvane = 1e30;
    double bestPython = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const double corvaneSeconds = Seconds([&] {
            form->onSendClicked();
            // Send returns at once; the window's loop runs until the send has ended.
            const auto* send = form->findChild<SendController*>(QStringLiteral("SendController"));
            while (send != nullptr && send->isSending()) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
            Show(*form);
        });
        Expect(Control<StatusPanels>(*form, "StatusBar")->statusText() ==
                   QStringLiteral("%1 Events Sent").arg(records),
               "Send status: " + Control<StatusPanels>(*form, "StatusBar")->statusText().toStdString());
        awaitMails("Corvane");
        bestCorvane = std::min(bestCorvane, corvaneSeconds);

        QProcess python;
        python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        python.start(QStringLiteral("/usr/bin/python3"), pythonArguments);
        const std::optional<QByteArray> seconds = WaitForLine(python, "SECONDS ", 600000);
        python.waitForFinished(10000);
        Expect(seconds.has_value(), "smtplib did not send");
        awaitMails("smtplib");
        bestPython = std::min(bestPython, seconds->toDouble());
    }
    const std::string mailsNote = Format("%.1f MB in ", static_cast<double>(octets) / 1e6) +
                                  std::to_string(mailCount) + (mailCount == 1 ? " mail" : " mails") +
                                  Format(", largest %.0f octets on the wire", static_cast<double>(largest)) +
                                  Format(" (SIZE %.0f)", static_cast<double>(limit));
    table.Add(records, {"Send (compose + SMTP), best of rounds", bestCorvane, 0, mailsNote});
    table.Add(records, {"smtplib, same mails, same server", bestPython, 0, "one session"});
    table.Add(records, {"Send / smtplib", bestCorvane / bestPython, 0, "ratio; at most 1 is the target"});
    table.Add(records, {"(Send - its composition) / smtplib", (bestCorvane - compose) / bestPython, 0,
                        Format("ratio; composition took %.3f s", compose)});

    form.reset();
}

std::vector<std::size_t> ParseSizes(const QString& text)
{
    std::vector<std::size_t> sizes;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        sizes.push_back(part.toULongLong());
    }
    return sizes;
}

} // namespace

int main(int argc, char* argv[])
{
    // The window loads and saves its settings: keep them in a home of the run's own, and keep any
    // desktop keyring out of it.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QByteArray homePath = home.path().toLocal8Bit();
    qputenv("HOME", homePath);
    qputenv("XDG_CONFIG_HOME", homePath + "/.config");
    qputenv("XDG_DATA_HOME", homePath + "/.local/share");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));

    std::vector<std::size_t> sizes = {10000, 100000, 1000000};
    std::size_t sendRecords = 100000;
    std::size_t splitSendRecords = 1000000;
    int rounds = 3;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QStringLiteral("--sizes")) {
            sizes = ParseSizes(arguments[i + 1]);
        } else if (arguments[i] == QStringLiteral("--send-records")) {
            sendRecords = arguments[i + 1].toULongLong();
        } else if (arguments[i] == QStringLiteral("--split-send-records")) {
            splitSendRecords = arguments[i + 1].toULongLong();
        } else if (arguments[i] == QStringLiteral("--rounds")) {
            rounds = std::max(1, arguments[i + 1].toInt());
        } else {
            std::fprintf(
                stderr,
                "usage: %s [--sizes N,N,...] [--send-records N] [--split-send-records N] [--rounds N]\n",
                argv[0]);
            return 2;
        }
    }
    const QString benchDir = QStringLiteral(CORVANE_BENCH_DIR);

    QTemporaryDir work;
    Table table;
    try {
        Table::Header();
        {
            // What the program holds before any text: Qt's start-up with the window shown.
            auto form = MakeWindow();
            std::printf(
                "  %-44s %9s %12s %10s  %s\n", "memory: resident after start-up", "", "", "",
                Format("%.0f MB (the window shown, no rows)", static_cast<double>(ProcStatus("VmRSS")) / 1e6)
                    .c_str());
        }
        for (std::size_t count : sizes) {
            RunSize(count, rounds, work, table);
        }
        if (sendRecords > 0) {
            RunSend(sendRecords, 256ULL << 20, rounds, benchDir, work, table);
        }
        if (splitSendRecords > 0) {
            RunSend(splitSendRecords, 0, rounds, benchDir, work, table);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "benchmark failed: %s\n", failure.what());
        return 1;
    }
    return 0;
}
