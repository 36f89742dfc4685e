// SPDX-License-Identifier: GPL-3.0-or-later
// The program tests drive the real program from outside; this process needs no window of its own.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
