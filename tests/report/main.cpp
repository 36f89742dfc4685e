#include <QCoreApplication>
#include <gtest/gtest.h>

// Qt Network wants an application object on the thread that uses sockets.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
