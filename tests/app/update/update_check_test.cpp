// The start-up update check: what panel 1 shows for each answer of the control file, the
// wizard behind a click on it, the end-of-check handler running once, and the bounds that
// keep a misbehaving server from holding the check or filling the memory.
#include "form1_fixture.h"
#include "update_server_fixture.h"

#include "UpdateCheck.h"
#include "UpdateWizard.h"
#include "Version.h"
#include "WebUpdate.h"
#include "XwTools.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <thread>

namespace {
QString VersionString(int buildStep)
{
    const TFileVersion v = ProgramFileVersion();
    return QStringLiteral("%1.%2.%3.%4").arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build + buildStep);
}

// The panel holds HTML, so only its plain text is compared. Markup in the panel does not change
// the expected strings.
QString PanelText()
{
    QTextDocument document;
    document.setHtml(Form1->StatusPanels[1]->text());
    return document.toPlainText();
}

// The panel shows this text until the check's result is handled. The empty-address test expects it
// right after CreateForm1, before it waits.
const QString WaitText = QStringLiteral("wait for update check ...");
} // namespace

// Server is a member, so it is listening before a test stores its address and stays alive for as
// long as the form's check runs.
class UpdateCheckTest : public Form1Fixture {
protected:
    // Starts the program with the control file's address set; waits for the end of the check.
    void StartWithUpdateUrl(const QString& url)
    {
        // The address is stored before CreateForm1, because the check that follows the form's
        // creation reads it from the settings.
        WriteSetting(QStringLiteral("update_url"), url);
        CreateForm1();
        // A failed ASSERT in a void helper returns only from the helper, so the calling test goes
        // on with its own expectations.
        ASSERT_TRUE(WaitUntil([] { return UpdateStatusShown; }));
    }

    TLocalHttpServer Server;
};

// No update_url is written, so no server is asked. The panel goes from the wait text to the name
// and version, with no "current" claim, no tooltip, no update flagged and no message box raised.
TEST_F(UpdateCheckTest, EmptyAddressAsksNoServerAndShowsTheVersionWithoutAnError)
{
    CreateForm1();
    EXPECT_EQ(PanelText(), WaitText);
    ASSERT_TRUE(WaitUntil([] { return UpdateStatusShown; }));
    EXPECT_EQ(PanelText(), QStringLiteral("Orvik ESP Terminal ") + GetVersionText());
    EXPECT_TRUE(Form1->StatusPanels[1]->toolTip().isEmpty());
    EXPECT_FALSE(UpdateAvailable);
    EXPECT_TRUE(Boxes.isEmpty());
}

// One served control file and what the program must make of it. available and versionText are
// compared with the globals UpdateAvailable and NewVersionText.
struct ControlFileCase {
    const char* name;
    int status;
    QByteArray body;
    bool available;
    QString versionText;
    // Part of the panel's hint when the check failed.
    QString error = QString();
};

// gtest finds this PrintTo and prints a case by its name, rather than dumping the body's bytes in
// failure messages.
inline void PrintTo(const ControlFileCase& c, std::ostream* os)
{
    *os << c.name;
}


class UpdateAnswerTest : public UpdateCheckTest, public ::testing::WithParamInterface<ControlFileCase> {};

TEST_P(UpdateAnswerTest, PanelShowsTheAnswer)
{
    const ControlFileCase& c = GetParam();
    // The answer is registered before the form exists, so the check's first request already finds
    // it.
    Server.Answer(QStringLiteral("/upd/ORVIKESPTERMINAL_UPD.INF"), c.body, c.status);
    StartWithUpdateUrl(Server.Url(QStringLiteral("/upd/ORVIKESPTERMINAL_UPD.INF")));
    // Exactly one request for every answer, including the failing ones: the check neither retries
    // nor fetches anything else.
    EXPECT_EQ(Server.Requests, QStringList{QStringLiteral("/upd/ORVIKESPTERMINAL_UPD.INF")});
    EXPECT_EQ(UpdateAvailable, c.available);
    EXPECT_EQ(NewVersionText, c.versionText);
    // An empty versionText on a case that is not available means the check failed, so the " (web
    // check error)" suffix is expected. Same and Older carry their info text and show no suffix.
    if (c.available) {
        EXPECT_EQ(PanelText(), QStringLiteral("Click & get update: ver.") + c.versionText);
    } else {
        EXPECT_EQ(PanelText(), QStringLiteral("It's current ver. of Orvik ESP Terminal ") + GetVersionText()
                                   + (c.versionText.isEmpty() ? QStringLiteral(" (web check error)") : QString()));
    }
    // An empty tooltip is required when no error is expected. Otherwise the tooltip must contain
    // the case's reason.
    const QString hint = Form1->StatusPanels[1]->toolTip();
    if (c.error.isEmpty())
        EXPECT_TRUE(hint.isEmpty()) << hint.toStdString();
    else
        EXPECT_TRUE(hint.contains(c.error)) << hint.toStdString();
}

// Newer shows its info line rather than the version. NewerWithoutInfo has no [update] header and
// no info, so the version itself (build+7) is shown. Same and Older are not offered but still
// report their info. Oversized adds 200000 ';' after a newer version, passing the 65536-byte
// limit, so even that version is refused.
INSTANTIATE_TEST_SUITE_P(
    ControlFiles, UpdateAnswerTest,
    ::testing::Values(
        ControlFileCase{"Newer", 200, ("[update]\nversion=" + VersionString(1) + "\ninfo=2.0.52 beta\n").toUtf8(),
                        true, QStringLiteral("2.0.52 beta")},
        ControlFileCase{"NewerWithoutInfoShowsTheVersion", 200, ("version=" + VersionString(7)).toUtf8(), true,
                        VersionString(7)},
        ControlFileCase{"Same", 200, ("[update]\nversion=" + VersionString(0) + "\ninfo=same\n").toUtf8(), false,
                        QStringLiteral("same")},
        ControlFileCase{"Older", 200, ("version=" + VersionString(-1) + "\ninfo=older\n").toUtf8(), false,
                        QStringLiteral("older")},
        ControlFileCase{"Missing", 404, QByteArray(), false, QString(), QStringLiteral("server replied")},
        ControlFileCase{"NoVersion", 200, QByteArrayLiteral("[update]\ninfo=whatever\n"), false, QString(),
                        QStringLiteral("no valid version")},
        ControlFileCase{"NotAVersion", 200, QByteArrayLiteral("version=two\n"), false, QString(),
                        QStringLiteral("no valid version")},
        ControlFileCase{"Oversized", 200, "version=" + VersionString(1).toUtf8() + "\n" + QByteArray(200000, ';'),
                        false, QString(), QStringLiteral("larger than 65536 bytes")}),
    [](const ::testing::TestParamInfo<ControlFileCase>& info) { return std::string(info.param.name); });

TEST_F(UpdateCheckTest, ClickOnTheUpdatePanelOpensTheWizardOnTheSameAddress)
{
    Server.Answer(QStringLiteral("/u.inf"), ("version=" + VersionString(1) + "\n").toUtf8());
    StartWithUpdateUrl(Server.Url(QStringLiteral("/u.inf")));
    ASSERT_TRUE(UpdateAvailable);
    // The form is shown so that the panel is a visible widget that takes the simulated click.
    Form1->show();
    QTest::mouseClick(Form1->StatusPanels[1], Qt::LeftButton);
    EXPECT_TRUE(Form1->WebUpdateWizard1->isVisible());
    EXPECT_EQ(Form1->WebUpdateWizard1->windowTitle(), QStringLiteral("Orvik ESP Terminal"));
    // No file or checksum in the control file: the wizard stops without downloading.
    ASSERT_TRUE(WaitUntil([] { return Form1->WebUpdateWizard1->Done(); }));
    // Two requests: the start-up check's and the wizard's own fetch of the same control file.
    // There is no download, because the file names neither a program nor a checksum.
    EXPECT_EQ(Server.Requests.size(), 2);
    EXPECT_TRUE(Form1->WebUpdateWizard1->StatusText().contains(QStringLiteral("SHA-256")));
}

TEST_F(UpdateCheckTest, EndOfCheckIsHandledOnce)
{
    CreateForm1();
    ASSERT_TRUE(WaitUntil([] { return UpdateStatusShown; }));
    const QString shown = PanelText();
    auto later = std::make_shared<TUpdateCheckResult>();
    later->UpdateAvailable = true;
    later->NewVersionText = QStringLiteral("9.9.9");
    // The result object travels with the message and reaches the window procedure as m.Obj.
    PostMessage(Form1->Handle(), WM_UPDATE_CHECKED, 0, 0, later);
    ProcessMessagesFor(50);
    EXPECT_FALSE(UpdateAvailable);
    EXPECT_EQ(PanelText(), shown);
}

// Servers that would hold the start-up check or fill the memory: the check ends by its
// deadline, however the bytes come, and takes no more than the control file's limit.
struct CheckLimitCase {
    const char* name;
    // How the server misbehaves: pace, body and any declared length.
    TLocalHttpServer::TAnswer answer;
    // Expected in the result's Error and, after "failed: ", in the log file.
    QString error;
};

inline void PrintTo(const CheckLimitCase& c, std::ostream* os)
{
    *os << c.name;
}

// No form here. The check procedure is run on its own thread, and a message window stands in for
// the main window.
class UpdateCheckLimitTest : public ::testing::TestWithParam<CheckLimitCase> {};

TEST_P(UpdateCheckLimitTest, CheckEndsWithItsReasonInTheResultAndTheLog)
{
    TLocalHttpServer server;
    server.Answer(QStringLiteral("/c.inf"), GetParam().answer);
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("update.log"));
    std::shared_ptr<TUpdateCheckResult> result;
    TMessageWindow main;
    // Keeps the result posted at the end of the check. It is captured by reference, so the wait
    // below sees it.
    main.WndProc = [&](TMessage& m) {
        if (m.Msg == WM_UPDATE_CHECKED)
            result = std::static_pointer_cast<TUpdateCheckResult>(m.Obj);
    };
    // The arguments are the control file's address, the log path, the window to post to and a 1500
    // ms deadline, matching the "1.5 s" in the expected errors.
    std::thread check(CheckForUpdateThreadProc, server.Url(QStringLiteral("/c.inf")), log, main.Handle(), 1500);
    // A trickling server would need minutes to finish its answer.
    const bool ended = WaitUntil([&] { return result != nullptr; }, 15000);
    // The thread is joined before any ASSERT can return. Destroying a std::thread that is still
    // joinable calls std::terminate.
    check.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(result->Error.contains(GetParam().error)) << result->Error.toStdString();
    // A failed check never reports an update or a version text.
    EXPECT_FALSE(result->UpdateAvailable);
    EXPECT_TRUE(result->NewVersionText.isEmpty());
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray logged = file.readAll();
    EXPECT_TRUE(logged.contains(("failed: " + GetParam().error).toUtf8())) << logged.toStdString();
}

// DeclaresTooMuch sends only headers with a Content-Length of 10 GiB, so it must be refused from
// that header. SendsTooMuchWithoutASize sends 1 MiB with no length, so it must be refused once
// more than 65536 bytes have arrived. Both expect the size error, so the limit has to act before
// the 1.5 s deadline.
INSTANTIATE_TEST_SUITE_P(
    MisbehavingServers, UpdateCheckLimitTest,
    ::testing::Values(
        CheckLimitCase{"Silent", {200, "version=9\n", TLocalHttpServer::TPace::Silent},
                       QStringLiteral("no complete answer within 1.5 s")},
        CheckLimitCase{"ByteByByte", {200, QByteArray(1000, ';'), TLocalHttpServer::TPace::Trickle, 100},
                       QStringLiteral("no complete answer within 1.5 s")},
        CheckLimitCase{"DeclaresTooMuch",
                       {200, QByteArray(), TLocalHttpServer::TPace::Trickle, 100, 1, 10LL * 1024 * 1024 * 1024},
                       QStringLiteral("the answer is larger than 65536 bytes")},
        CheckLimitCase{"SendsTooMuchWithoutASize",
                       {200, QByteArray(1024 * 1024, ';'), TLocalHttpServer::TPace::Unsized},
                       QStringLiteral("the answer is larger than 65536 bytes")}),
    [](const ::testing::TestParamInfo<CheckLimitCase>& info) { return std::string(info.param.name); });

TEST(UpdateControlFile, VersionsCompareByTheirFourParts)
{
    const TFileVersion own{2, 0, 0, 51};
    EXPECT_TRUE(IsNewerVersion(QStringLiteral("2.0.0.52"), own));
    EXPECT_TRUE(IsNewerVersion(QStringLiteral("2.1"), own));
    EXPECT_TRUE(IsNewerVersion(QStringLiteral("10.0.0.0"), own)); // not compared as text
    EXPECT_FALSE(IsNewerVersion(QStringLiteral("2.0.0.51"), own));
    EXPECT_FALSE(IsNewerVersion(QStringLiteral("2.0"), own));
    EXPECT_FALSE(IsNewerVersion(QStringLiteral("2.0.0.51.1"), own));
    EXPECT_FALSE(IsNewerVersion(QString(), own));
}

TEST(UpdateControlFile, FileIsResolvedAgainstTheControlFileAndChecksumNeedsAllDigits)
{
    TUpdateControl control;
    QString error;
    // Thirty-two bytes, written as 64 hex digits in the control file.
    const QByteArray digest(32, '\xab');
    // Accepted here: a comment line, a section header, CRLF line ends and spaces around '='.
    ASSERT_TRUE(ParseUpdateControl("; comment\n[update]\r\nversion = 2.0.0.60\r\nfile=bin/Orvik\r\nsha256="
                                       + digest.toHex() + "\r\n",
                                   QUrl(QStringLiteral("https://example.invalid/upd/c.inf")), control, error));
    // A relative file is resolved against the control file's own address, so bin/Orvik lands in
    // the same /upd/ folder.
    EXPECT_EQ(control.File, QUrl(QStringLiteral("https://example.invalid/upd/bin/Orvik")));
    EXPECT_EQ(control.Sha256, digest);
    // With no info line, Info takes the version text.
    EXPECT_EQ(control.Info, QStringLiteral("2.0.0.60"));
    // Sixty-two digits still parse successfully, but Sha256 comes back empty rather than keeping
    // the digest from the previous parse into the same control.
    ASSERT_TRUE(ParseUpdateControl("version=3\nsha256=" + digest.toHex().left(62) + "\n", QUrl(), control, error));
    EXPECT_TRUE(control.Sha256.isEmpty());
}
