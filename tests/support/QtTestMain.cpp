// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every test program that needs Qt: one QApplication for all its tests, on Qt's
// offscreen platform unless the environment names another (test discovery runs the program
// outside CTest's environment). Qt Network also wants the application object on the thread that
// uses sockets.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    // As the program does: a name, and no display name that the platform would add to titles.
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    return RUN_ALL_TESTS();
}
