// Test main for every test program: gtest first, so listing tests needs no display;
// then a QApplication (offscreen) and a home folder of its own for the whole run.
#include "PrivateHome.h"
#include "TThread.h"

#include <QApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fails the test after which the process would use the user's real home or XDG folders
// (a test that pointed them back, say), so that no test reads or writes there.
class TRealHomeGuard : public ::testing::EmptyTestEventListener {
public:
    explicit TRealHomeGuard(const TPrivateHome& home) : FHome(home) {}
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        const QStringList inUse = FHome.RealFoldersInUse();
        EXPECT_TRUE(inUse.isEmpty()) << "the test left the real home in use: " << inUse.join(QLatin1String(", ")).toStdString();
    }

private:
    const TPrivateHome& FHome;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0 || std::strncmp(argv[i], "--gtest_list_tests=", 19) == 0)
            return RUN_ALL_TESTS();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const TPrivateHome home;
    // Appended after the result printer: end events run in reverse order, so a failure
    // here still counts for the test that caused it.
    ::testing::UnitTest::GetInstance()->listeners().Append(new TRealHomeGuard(home));

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrvikEspTerminal"));
    const int rc = RUN_ALL_TESTS();
    TThread::WaitForRunningThreads();
    return rc;
}
