// The update wizard: a program file is replaced only by a download whose SHA-256 matches
// the control file, fetched from the configured server or over https, within the size
// limit, and not after the user has closed the wizard. The window fits its text and shows
// progress only while there is some.
#include "update_server_fixture.h"

#include "TestWait.h"
#include "UpdateWizard.h"
#include "Version.h"
#include "WebUpdate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The two contents differ, so ProgramBytes tells whether the file was replaced.
const QByteArray OldProgram = QByteArrayLiteral("old program");
const QByteArray NewProgram = QByteArrayLiteral("new program");

// The build part plus one, so the control file always names a version newer than the test
// binary's.
QByteArray NewerVersion()
{
    const TFileVersion v = ProgramFileVersion();
    return QStringLiteral("%1.%2.%3.%4").arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build + 1).toUtf8();
}

// Lowercase hex, the form written after sha256= in the control files.
QByteArray Sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}
} // namespace

class UpdateWizardTest : public ::testing::Test {
protected:
    // Each test gets a fresh program file holding OldProgram, and a wizard pointed at /c.inf on
    // its own local server.
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        Program = Folder.filePath(QStringLiteral("OrvikEspTerminal"));
        QFile file(Program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(OldProgram);
        file.close();
        Update.URL = Server.Url(QStringLiteral("/c.inf"));
        // Counts the restart requests and refuses each one, so PendingRestartProgram can be
        // checked to stay empty.
        Update.OnAppRestart = [this](TObject*, bool& Allow) {
            ++Restarts;
            Allow = false; // a test never restarts
        };
        Wizard.WebUpdate = &Update;
        Wizard.ProgramFile = Program;
        // 1024 * 1024 = 1048576, the limit named in the size refusals below.
        Wizard.MaxProgramBytes = 1024 * 1024;
        // The default download. The tests change only the control file, except the cancel test,
        // which slows this answer.
        Server.Answer(QStringLiteral("/OrvikEspTerminal"), NewProgram);
    }

    // Runs the wizard to its end; the text it ends with.
    QString Run()
    {
        Wizard.Execute(true);
        // EXPECT rather than ASSERT, so Run still returns the status text on a timeout and the
        // caller's check shows it.
        EXPECT_TRUE(WaitUntil([this] { return Wizard.Done(); }));
        return Wizard.StatusText();
    }

    // An unreadable file gives an empty array, which matches neither OldProgram nor NewProgram.
    QByteArray ProgramBytes() const
    {
        QFile file(Program);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The bar shows no progress at all (not an empty or a full bar).
    bool NoProgressShown() const { return Wizard.pbProgress()->value() < Wizard.pbProgress()->minimum(); }

    QTemporaryDir Folder;
    QString Program;
    TLocalHttpServer Server;
    TWebUpdate Update;
    TWebUpdateWizard Wizard;
    int Restarts = 0;
};

TEST_F(UpdateWizardTest, MatchingDownloadReplacesTheProgramAndAsksForTheRestart)
{
    Server.Answer(QStringLiteral("/c.inf"),
                  "version=" + NewerVersion() + "\ninfo=2.0.52\nfile=OrvikEspTerminal\nsha256=" + Sha256Hex(NewProgram));
    // The installed message names the info line, not the four-part version.
    EXPECT_EQ(Run(), QStringLiteral("Version 2.0.52 is installed."));
    EXPECT_EQ(ProgramBytes(), NewProgram);
    EXPECT_EQ(Restarts, 1);
    // After a successful download the bar is full, unlike the refusals, which show no progress.
    EXPECT_EQ(Wizard.pbProgress()->value(), Wizard.pbProgress()->maximum());
    EXPECT_TRUE(PendingRestartProgram().isEmpty()); // the restart was not allowed
}

// The %V and %H placeholders are replaced in ProgramStaysAsItWas. requests is the exact list of
// paths served, which shows whether the refusal came before or after a download.
struct RefusalCase {
    const char* name;
    QByteArray controlFile; // %V: newer version, %H: checksum of the served file
    QString endsWith;
    QStringList requests;
    // What the server answers for "/big".
    TLocalHttpServer::TAnswer big = {};
};

inline void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}


class UpdateRefusalTest : public UpdateWizardTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(UpdateRefusalTest, ProgramStaysAsItWas)
{
    QByteArray control = GetParam().controlFile;
    control.replace("%V", NewerVersion()).replace("%H", Sha256Hex(NewProgram));
    Server.Answer(QStringLiteral("/c.inf"), control);
    // "/big" is always registered. A default TAnswer is a 200 with an empty, whole body.
    Server.Answer(QStringLiteral("/big"), GetParam().big);
    EXPECT_TRUE(Run().contains(GetParam().endsWith)) << Wizard.StatusText().toStdString();
    EXPECT_EQ(ProgramBytes(), OldProgram);
    EXPECT_EQ(Restarts, 0);
    EXPECT_EQ(Server.Requests, GetParam().requests);
    EXPECT_TRUE(NoProgressShown());
}

// BadChecksum and MissingDownload refuse after a request for the file. NoChecksum,
// OtherServerWithoutHttps and SameVersion refuse with only /c.inf asked. DeclaresTooMuch declares
// 10 GiB while sending nothing. SendsTooMuchWithoutASize sends 3 MiB unsized, three times the
// limit.
INSTANTIATE_TEST_SUITE_P(
    Refusals, UpdateRefusalTest,
    ::testing::Values(
        RefusalCase{"BadChecksum", "version=%V\nfile=OrvikEspTerminal\nsha256=" + Sha256Hex("something else"),
                    QStringLiteral("does not match its SHA-256"),
                    {QStringLiteral("/c.inf"), QStringLiteral("/OrvikEspTerminal")}},
        RefusalCase{"NoChecksum", "version=%V\nfile=OrvikEspTerminal\n", QStringLiteral("SHA-256 checksum"),
                    {QStringLiteral("/c.inf")}},
        RefusalCase{"OtherServerWithoutHttps", "version=%V\nfile=http://127.0.0.2:9/OrvikEspTerminal\nsha256=%H\n",
                    QStringLiteral("neither HTTPS nor the configured server"), {QStringLiteral("/c.inf")}},
        RefusalCase{"MissingDownload", "version=%V\nfile=gone\nsha256=%H\n",
                    QStringLiteral("could not be downloaded"), {QStringLiteral("/c.inf"), QStringLiteral("/gone")}},
        RefusalCase{"SameVersion", "version=1.0.0.0\nfile=OrvikEspTerminal\nsha256=%H\n",
                    QStringLiteral("current version"), {QStringLiteral("/c.inf")}},
        RefusalCase{"DeclaresTooMuch", "version=%V\nfile=big\nsha256=%H\n",
                    QStringLiteral("larger than 1048576 bytes"),
                    {QStringLiteral("/c.inf"), QStringLiteral("/big")},
                    {200, QByteArray(), TLocalHttpServer::TPace::Trickle, 1000, 1, 10LL * 1024 * 1024 * 1024}},
        RefusalCase{"SendsTooMuchWithoutASize", "version=%V\nfile=big\nsha256=%H\n",
                    QStringLiteral("larger than 1048576 bytes"),
                    {QStringLiteral("/c.inf"), QStringLiteral("/big")},
                    {200, QByteArray(3 * 1024 * 1024, 'p'), TLocalHttpServer::TPace::Unsized}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(UpdateWizardTest, EmptyAddressAsksNoServer)
{
    // An empty address ends the wizard before any request.
    Update.URL.clear();
    EXPECT_TRUE(Run().contains(QStringLiteral("No update address")));
    EXPECT_TRUE(Server.Requests.isEmpty());
    EXPECT_EQ(ProgramBytes(), OldProgram);
    EXPECT_TRUE(NoProgressShown());
}

TEST_F(UpdateWizardTest, ClosingTheWizardCancelsTheDownloadAndInstallsNothing)
{
    // 64 KiB in 1 KiB steps, one every 50 ms: a download of a few seconds.
    Server.Answer(QStringLiteral("/OrvikEspTerminal"),
                  {200, NewProgram.repeated(6000), TLocalHttpServer::TPace::Trickle, 50, 1024});
    Server.Answer(QStringLiteral("/c.inf"), "version=" + NewerVersion()
                                                + "\nfile=OrvikEspTerminal\nsha256=" + Sha256Hex(NewProgram.repeated(6000)));
    Wizard.Execute(true);
    // Waits for some progress, so the close lands in the middle of the download.
    ASSERT_TRUE(WaitUntil([this] { return Wizard.Downloading() && Wizard.pbProgress()->value() > 0; }));
    EXPECT_LT(Wizard.pbProgress()->value(), Wizard.pbProgress()->maximum());

    // Closing is immediate. Done, the cancelled text and the cleared bar are checked with no
    // further waiting.
    Wizard.close();
    EXPECT_FALSE(Wizard.isVisible());
    EXPECT_TRUE(Wizard.Done());
    EXPECT_TRUE(Wizard.StatusText().contains(QStringLiteral("cancelled"))) << Wizard.StatusText().toStdString();
    EXPECT_TRUE(NoProgressShown());
    // The server sees the download dropped, and nothing arrives in its place afterwards.
    ASSERT_TRUE(WaitUntil([this] { return Server.Dropped.contains(QStringLiteral("/OrvikEspTerminal")); }));
    // Gives any late data 200 ms to arrive before the program file is compared.
    ProcessMessagesFor(200);
    EXPECT_EQ(ProgramBytes(), OldProgram);
    EXPECT_EQ(Restarts, 0);
}

TEST_F(UpdateWizardTest, WindowGrowsToShowEveryLineOfALongMessage)
{
    // The refusal names the whole address, long enough to take several lines.
    const QString path = QStringLiteral("/") + QString(300, QLatin1Char('d'));
    // The address names a path the server does not know, so the wizard ends with a message that
    // contains the whole long address.
    Update.URL = Server.Url(path);
    Wizard.Execute(true);
    ASSERT_TRUE(WaitUntil([this] { return Wizard.Done(); }));
    QLabel* status = Wizard.lbStatus();
    ASSERT_TRUE(Wizard.StatusText().contains(QString(300, QLatin1Char('d'))));
    // The label must be tall enough for its wrapped text at its width, at least its minimum width,
    // and inside the window's right edge.
    const auto fits = [status] {
        return status->height() >= status->heightForWidth(status->width())
               && status->width() >= status->minimumSizeHint().width()
               && status->geometry().right() < status->window()->width();
    };
    EXPECT_TRUE(WaitUntil(fits)) << status->height() << " < " << status->heightForWidth(status->width());
    // At least three lines of text, so the window grew in height rather than cutting the message
    // off.
    EXPECT_GE(status->height(), 3 * status->fontMetrics().lineSpacing());
    EXPECT_TRUE(NoProgressShown());
}
