// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the window with a loaded batch into a PNG file (for the documentation), and with a second
// file name also the question box of the loading pass. Run it on a real display server, for
// instance: xvfb-run -a corvane_window_screenshot [--points N] docs/screenshot.png [prompt.png]
#include "EventListModel.h"
#include "EventListView.h"
#include "MainWindow.h"
#include "StatusPanels.h"
#include "TestHome.h"
#include "WindowControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Fills a window with sample settings and ten events, unticks two rows, selects one and saves a
// picture of it. With a second file name it then adds an older event and a timer photographs the
// modal box this opens. The exit code is 0 on success, 1 when the window is not exposed or a
// picture is not saved, and 2 for wrong arguments.
int main(int argc, char* argv[])
{
    // "--points N" first draws the window with the application's font at N points.
    int points = 0;
    if (argc >= 3 && std::string(argv[1]) == "--points") {
        points = std::atoi(argv[2]);
        // Drops the option so the rest sees a plain command line. For "prog --points 12 a.png" the
        // name moves to index 2 and the array then starts there: argv is "prog a.png" and argc
        // goes from 4 to 2.
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    // Checked before QApplication is created, so the usage text appears even without a display.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s [--points N] WINDOW.png [PROMPT.png]\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvane"));
    // Zero, a negative number or text that atoi reads as 0 keeps the default font. The font is set
    // before the window exists, so the window is built with it.
    if (points > 0) {
        QFont text = QApplication::font();
        text.setPointSize(points);
        QApplication::setFont(text);
    }

    // A fresh home, so no stored settings show and none are changed.
    const corvane::test::TestHome home;
    // Declared after the home whose services it receives, so the window is destroyed first.
    MainWindow form(corvane::RegionalSettings::EnglishUnitedStates(), home.services());
    // Loading comes first so that it cannot overwrite the sample values set below.
    form.loadSettings();
    Control<QLineEdit>(form, "txtAuthorID")->setText(QStringLiteral("12345678"));
    Control<QLineEdit>(form, "txtTo")->setText(QStringLiteral("reports@dshield.example"));
    Control<QLineEdit>(form, "txtFrom")->setText(QStringLiteral("me@example.org"));
    Control<QLineEdit>(form, "txtHost")->setText(QStringLiteral("smtp.example.org:587"));
    Control<QLineEdit>(form, "txtUser")->setText(QStringLiteral("me"));
    Control<QLineEdit>(form, "txtPassword")->setText(QStringLiteral("password"));
    // Earlier than all ten events below, the first being 3/14/2006 09:05:31.123, so the first
    // batch does not bring up the question, which nothing would answer at that point.
    Control<QLabel>(form, "lblLastEvent")->setText(QStringLiteral("3/13/2006 23:58:02.410"));
    Control<QLabel>(form, "lblLastUpload")->setText(QStringLiteral("3/14/2006 00:02:45.003"));
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        return 1;
    }

    const std::vector<std::string> lines = {
        "3/14/2006 09:05:31.123 UTC  -  (TCP) 203.0.113.45 : 3382  >>>  192.0.2.10 : 445",
        "3/14/2006 09:05:34.871 UTC  -  (TCP) 203.0.113.45 : 3387  >>>  192.0.2.10 : 139",
        "3/14/2006 09:07:02.004 UTC  -  (UDP) 198.51.100.77 : 1030  >>>  192.0.2.10 : 1026",
        "3/14/2006 09:07:02.518 UTC  -  (UDP) 198.51.100.77 : 1030  >>>  192.0.2.10 : 1027",
        "3/14/2006 09:11:47.250 UTC  -  (ICMP) <8:0> 198.51.100.200  >>>  192.0.2.10",
        "3/14/2006 09:15:10.999 UTC  -  (TCP) 192.0.2.201 : 4899  >>>  192.0.2.10 : 1433",
        "3/14/2006 09:20:00.061 UTC  -  (TCP) 203.0.113.9 : 2301  >>>  192.0.2.10 : 80",
        "3/14/2006 09:22:13.300 UTC  -  (UDP) 198.51.100.3 : 137  >>>  192.0.2.10 : 137",
        "3/14/2006 09:31:59.777 UTC  -  (TCP) 203.0.113.45 : 4001  >>>  192.0.2.10 : 3389",
        "3/14/2006 09:40:21.512 UTC  -  (TCP) 198.51.100.150 : 5122  >>>  192.0.2.10 : 22",
    };
    // The views point into the strings of lines, which must stay unchanged while they are used.
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    form.AddEvents(views);

    EventListModel* model = form.model();
    // Rows count from 0, so with the list in the order of the lines these are the two UDP events
    // to ports 1026 and 1027.
    model->setData(model->index(2, 0), Qt::Unchecked, Qt::CheckStateRole);
    model->setData(model->index(3, 0), Qt::Unchecked, Qt::CheckStateRole);
    Control<EventListView>(form, "lvEvents")
        ->selectionModel()
        ->select(model->index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Gives the changed ticks and the selection time to be painted before the window is grabbed.
    QApplication::processEvents();
    QTest::qWait(200);

    // The format is named, so the file's suffix does not decide it.
    if (!form.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 3) {
        // An event older than Last Event brings up the question; draw it, then answer OK.
        bool saved = false;
        QTimer poll;
        // The modal box keeps AddEvents from returning, so the picture has to be taken from a
        // timer that fires in the box's own event loop.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWidget* box = QApplication::activeModalWidget(); box != nullptr && box->isVisible()) {
                // Stopped before the wait, because qWait handles events and another tick would
                // enter this handler again for the same box.
                poll.stop();
                QTest::qWait(200);
                saved = box->grab().save(QString::fromLocal8Bit(argv[2]), "PNG");
                // Ends the box's event loop so that AddEvents can return.
                box->close();
            }
        });
        // Must run before AddEvents is called, since nothing after that call executes while the
        // box is open.
        poll.start(20);
        // 21:00 on the 13th is before the 23:58:02.410 set as Last Event and before every event of
        // the first batch.
        const std::string older =
            "3/13/2006 21:00:00.000 UTC  -  (TCP) 203.0.113.45 : 3382  >>>  192.0.2.10 : 445";
        const std::vector<std::string_view> one = {older};
        form.AddEvents(one);
        // Still false when no box appeared as well as when the picture could not be written.
        if (!saved) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
