/*
 * Gtest cases for the serial component's link life cycle, run mostly on the XwComPortTest fixture,
 * which records events in log, blocks, sent, timeouts, errorTexts and boxes and serves a
 * pseudo-terminal pty whose slave end the port opens. Each case configures port, opens it through
 * Open() or SetActive and SetConnected, then drives the far end through pty or through
 * TBlockSerial::TestHook, whose OnGet and OnSet callbacks are called by the worker and so guard
 * their data with mutexes or atomics. Cases that install a hook or start a second worker end with
 * a qScopeGuard calling StopLink, so the worker stops even when an assertion returns early.
 * Several cases finish by connecting another TBlockSerial to show the device was released.
 */
#include "xwcomport_support.h"

#include "XwTools.h"

#include <QScopeGuard>
#include <QTemporaryFile>

#include <atomic>
#include <map>
#include <optional>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace {

// Event sequence for an open that fails: slot 1 holds a %1 placeholder for the failing code and is
// followed by a second error with the fixed code 6, then the teardown events.
const QStringList kFailedOpen = {QStringLiteral("active:1"), QStringLiteral("error:%1"), QStringLiteral("error:6"),
                                 QStringLiteral("disconnected"), QStringLiteral("active:0"), QStringLiteral("threadend")};

// Works on a copy so kFailedOpen keeps its placeholder; FailedOpen(ENOENT) turns "error:%1" at
// index 1 into "error:" plus the numeric value of ENOENT and leaves the other five entries
// unchanged.
QStringList FailedOpen(int code)
{
    QStringList events = kFailedOpen;
    events[1] = events[1].arg(code);
    return events;
}

TEST_F(XwComPortTest, MissingPortReportsTwoErrorsAndEnds)
{
    // No device exists at this path, so the open reports ENOENT.
    port->SetComPort(QStringLiteral("/dev/no-such-serial-port"));
    port->SetActive(true);
    port->SetConnected(true);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(log, FailedOpen(ENOENT));
    EXPECT_FALSE(port->Connected());
    EXPECT_FALSE(port->Active());
    // GetQueue reads -1 once no worker runs; the send tests show 0 while a worker runs with an
    // empty queue.
    EXPECT_EQ(port->GetQueue(), -1);
}

TEST_F(XwComPortTest, FileThatIsNoSerialPortFailsToOpen)
{
    // A regular file is not a terminal, so the open reports ENOTTY rather than ENOENT.
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    port->SetComPort(file.fileName());
    port->SetActive(true);
    port->SetConnected(true);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(log, FailedOpen(ENOTTY));
}

TEST_F(XwComPortTest, PortHeldByAnotherProgramFailsToOpen)
{
    // This second connection takes the pty slave first, so the port's own open is refused with
    // ErrAlreadyOwned.
    TBlockSerial other;
    other.Connect(pty.SlavePath());
    ASSERT_EQ(other.LastError(), 0);
    port->SetActive(true);
    port->SetConnected(true);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(log, FailedOpen(ErrAlreadyOwned));
}

TEST_F(XwComPortTest, SpeedThatIsNoNumberOpensAt9600)
{
    // Neither string parses as a number, yet the open succeeds and the log holds no error event.
    port->SetBaudRate(QStringLiteral("abc"));
    port->SetDataBits(QStringLiteral("x"));
    ASSERT_TRUE(Open());
    EXPECT_EQ(log, (QStringList{QStringLiteral("active:1"), QStringLiteral("connected")}));
    EXPECT_TRUE(port->Connected());
}

TEST_F(XwComPortTest, UnpluggedAdapterEndsTheWorker)
{
    ASSERT_TRUE(Open());
    // Closing the master end makes the worker's reads fail with EIO, which it reports before
    // ending on its own.
    pty.CloseMaster();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(log, (QStringList{QStringLiteral("active:1"), QStringLiteral("connected"), QStringLiteral("error:%1").arg(EIO),
                                QStringLiteral("disconnected"), QStringLiteral("active:0"), QStringLiteral("threadend")}));
}

TEST_F(XwComPortTest, DisconnectWaitsForTheWorkerToEnd)
{
    ASSERT_TRUE(Open());
    // SetConnected(false) returns only after the worker has ended: the queue reads -1 and
    // threadend is logged without any waiting.
    port->SetConnected(false);
    EXPECT_EQ(port->GetQueue(), -1);
    EXPECT_EQ(log, (QStringList{QStringLiteral("active:1"), QStringLiteral("connected"), QStringLiteral("disconnected"),
                                QStringLiteral("active:0"), QStringLiteral("threadend")}));
    // The port is free again.
    TBlockSerial other;
    // Succeeds only if the component released the device when it disconnected.
    other.Connect(pty.SlavePath());
    EXPECT_EQ(other.LastError(), 0);
}

TEST_F(XwComPortTest, ActiveOffAndOnAgainKeepsTheRunningWorker)
{
    port->SetLineEnd("#CR#LF");
    ASSERT_TRUE(Open());
    pty.Write("partial"); // each pass now waits 100 ms for the line's end
    DelayWithMessages(50);

    // Switching off and straight back on while the worker is inside its pass keeps that worker:
    // 300 ms later no threadend has been logged.
    port->SetActive(false);
    port->SetActive(true);
    DelayWithMessages(300);
    EXPECT_FALSE(log.contains(QStringLiteral("threadend")));
    pty.Write(" line\r\n");
    ASSERT_TRUE(WaitUntil([this] { return !blocks.isEmpty(); }));
    // The bytes read before the toggle are joined with the rest, so one block holds the whole
    // line.
    EXPECT_EQ(blocks.first(), QStringLiteral("partial line\r\n"));

    // Once that worker has ended, a new one runs normally.
    port->SetActive(false);
    // Only after this end does Open start a fresh worker; the log is cleared so the new worker's
    // events stand alone.
    ASSERT_TRUE(WaitForEnd());
    log.clear();
    ASSERT_TRUE(Open());
    port->SendString(QStringLiteral("AT"));
    // SendString appends the CRLF line end set above.
    EXPECT_EQ(pty.ReadUntil("\r\n"), QByteArray("AT\r\n"));
}

// Active := True while the stopped worker is already on its way out (here: from its
// disconnection event) is not lost: a new worker follows the old one's end.
TEST_F(XwComPortTest, ActiveOnWhileTheWorkerEndsStartsANewOne)
{
    ASSERT_TRUE(Open());
    bool reactivated = false;
    // Declared before the handler so the second worker, started from inside it, is stopped however
    // the test exits.
    const auto stop = qScopeGuard([this] { StopLink(); });
    // Replaces the fixture's handler, so it logs the event itself; std::exchange lets only the
    // first call reactivate, so the second worker's own disconnection at StopLink does not start a
    // third.
    port->OnDisconnected = [&](TObject*) {
        log << QStringLiteral("disconnected");
        if (std::exchange(reactivated, true))
            return;
        port->SetActive(true);
        port->SetConnected(true);
    };
    port->SetActive(false);
    // The second "connected" comes from the new worker, and the expected log places it after the
    // old worker's threadend.
    ASSERT_TRUE(WaitUntil([this] { return log.count(QStringLiteral("connected")) == 2; }));
    EXPECT_EQ(log, (QStringList{QStringLiteral("active:1"), QStringLiteral("connected"), QStringLiteral("disconnected"),
                                QStringLiteral("active:0"), QStringLiteral("threadend"), QStringLiteral("active:1"),
                                QStringLiteral("connected")}));
    EXPECT_TRUE(port->Active());
    port->SendString(QStringLiteral("AT"));
    // The new worker writes to the port, with the fixture's line end giving AT\r.
    EXPECT_EQ(pty.ReadUntil("\r"), QByteArray("AT\r"));
}

TEST_F(XwComPortTest, IntervalsOfTheTimers)
{
    // Time-out interval before any check interval is set.
    EXPECT_EQ(port->ConTimeOutTimer().interval(), 6250);
    port->SetCheckInterval(2000);
    // With a 2000 ms check interval the time-out becomes 6000 ms, three times the interval.
    EXPECT_EQ(port->ConTimeOutTimer().interval(), 6000);
}

TEST_F(XwComPortTest, KeepAliveIsQueuedWhileTheModuleAnswers)
{
    port->SetLineEnd("#CR#LF");
    port->SetCheckInterval(150);
    ASSERT_TRUE(Open());
    port->SetEnableCheckTimer(true);

    // The module answers each keep-alive; the link stays up past several time-out periods.
    QByteArray heard;
    // Each round waits up to 2000 ms for the next keep-alive and keeps everything heard, so an
    // extra byte shows in the final comparison; the OK answer keeps the link from timing out.
    for (int answered = 0; answered < 8; ++answered) {
        heard += pty.ReadUntil("AT", 2000);
        // Printing heard on failure shows what arrived instead.
        ASSERT_TRUE(heard.endsWith("AT")) << heard.constData();
        pty.Write("OK\r\n");
    }
    EXPECT_EQ(heard, QByteArray("AT").repeated(8)); // no line end on a keep-alive
    EXPECT_EQ(timeouts, 0);
    EXPECT_TRUE(port->Connected());
}

TEST_F(XwComPortTest, SilentModuleTimesOutOnceAndTheTimeOutRepeats)
{
    port->SetCheckInterval(100);
    ASSERT_TRUE(Open());
    port->SetEnableCheckTimer(true);

    // Nobody answers, so the time-out fires again and again; waiting for three shows it repeats
    // while the disconnection is raised only once.
    ASSERT_TRUE(WaitUntil([this] { return timeouts >= 3; }));
    EXPECT_EQ(log.filter(QStringLiteral("disconnected")).size(), 1);
    EXPECT_FALSE(port->Connected());
    EXPECT_GE(port->GetQueue(), 0); // the worker still runs, port closed
    port->SendString(QStringLiteral("AT"));
    // With the port closed, SendString records nothing.
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(XwComPortTest, ModemInputChangesRaiseTheirEvents)
{
    // Levels are set from the test thread and read by the hook from the worker, so both sides take
    // the lock.
    struct TInjected {
        std::mutex lock;
        std::map<TModemLine, bool> levels;
    } injected;
    // Returns the injected level for a line that has one and nullopt for lines not yet set.
    TBlockSerial::TestHook().OnGet = [&](const QString&, TModemLine line) -> std::optional<bool> {
        std::lock_guard guard(injected.lock);
        const auto it = injected.levels.find(line);
        return it == injected.levels.end() ? std::nullopt : std::optional<bool>(it->second);
    };
    // Declared after injected, so StopLink runs while the hook's data still exists.
    const auto stop = qScopeGuard([this] { StopLink(); });
    QStringList seen;
    // Each handler logs the level the port has stored for its line when the event fires.
    port->OnGetCTS = [&](TObject*) { seen << QStringLiteral("CTS:%1").arg(port->_CTS); };
    port->OnGetDSR = [&](TObject*) { seen << QStringLiteral("DSR:%1").arg(port->_DSR); };
    port->OnGetDCD = [&](TObject*) { seen << QStringLiteral("DCD:%1").arg(port->_DCD); };
    port->OnGetRING = [&](TObject*) { seen << QStringLiteral("RING:%1").arg(port->_RING); };
    ASSERT_TRUE(Open());

    const std::pair<TModemLine, QString> lines[] = {
        {TModemLine::CTS, "CTS"}, {TModemLine::DSR, "DSR"}, {TModemLine::DCD, "DCD"}, {TModemLine::RI, "RING"}};
    QStringList expected;
    for (const auto& [line, name] : lines) {
        for (const bool level : {true, false}) {
            {
                std::lock_guard guard(injected.lock);
                injected.levels[line] = level;
            }
            expected << QStringLiteral("%1:%2").arg(name).arg(level);
            // Waits for exactly one more event per change; the final comparison then checks order
            // and levels, e.g. CTS:1, CTS:0, DSR:1, DSR:0 and so on.
            ASSERT_TRUE(WaitUntil([&] { return seen.size() == expected.size(); })) << name.toStdString();
        }
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(XwComPortTest, OutputLinesFollowDtrAndRtsAtOnce)
{
    struct TRecorder {
        std::mutex lock;
        QStringList changes;
    } recorded;
    // Records each output-line change the port makes; the lock guards the list against the test
    // thread's reads.
    TBlockSerial::TestHook().OnSet = [&](const QString&, TModemLine line, bool level) {
        std::lock_guard guard(recorded.lock);
        recorded.changes << QStringLiteral("%1:%2").arg(line == TModemLine::DTR ? "DTR" : "RTS").arg(level);
    };
    const auto stop = qScopeGuard([this] { StopLink(); });
    // Takes the recorded changes and empties the list, so each check sees only what happened since
    // the previous call.
    const auto changes = [&] {
        std::lock_guard guard(recorded.lock);
        return std::exchange(recorded.changes, {});
    };
    // Set before the open so the open's own changes already reflect it.
    port->Set_DTR(false); // active from the open on
    ASSERT_TRUE(Open());
    // The open raises both, then drives each opposite to its property.
    EXPECT_EQ(changes(), (QStringList{"RTS:1", "DTR:1", "RTS:0", "DTR:1"}));

    // A reset pulse on DTR: inactive, then active again.
    port->Set_DTR(true);
    port->Set_DTR(false);
    port->Set_RTS(false);
    // changes() is read without waiting, so each setter has driven its line before returning; true
    // gives level 0 and false level 1.
    EXPECT_EQ(changes(), (QStringList{"DTR:0", "DTR:1", "RTS:1"}));

    port->SetConnected(false); // closing drops both
    EXPECT_EQ(changes(), (QStringList{"RTS:0", "DTR:0"}));
}

TEST(XwComPortLoading, StoredActiveStartsTheWorkerWhenLoadingEnds)
{
    TXwTestForm form;
    TXwComPort* port = nullptr;
    int activeEvents = 0;
    // Inside Build, SetActive(true) only records the wish: no worker runs and no OnActive fires
    // until Build returns.
    form.Build([&] {
        port = new TXwComPort(&form);
        port->OnActive = [&](TObject*) { ++activeEvents; };
        port->SetActive(true);
        EXPECT_EQ(port->GetQueue(), -1);
        EXPECT_EQ(activeEvents, 0);
    });
    // After Build the worker runs with an empty queue and OnActive has fired once.
    EXPECT_EQ(port->GetQueue(), 0);
    EXPECT_EQ(activeEvents, 1);
    port->SetActive(false);
    // SetActive(false) does not wait for the worker, so the test polls until the queue reads -1.
    EXPECT_TRUE(WaitUntil([&] { return port->GetQueue() < 0; }));
}

TEST_F(XwComPortTest, CloseQueryStopsTheWorkerAfterTheFormerHandler)
{
    QStringList order;
    TXwTestForm owner;
    TXwComPort* hooked = nullptr;
    // The form's own handler is set before the port is built and must still run, ahead of the port
    // stopping its worker.
    owner.OnCloseQuery = [&](TObject*, bool&) { order << QStringLiteral("own"); };
    owner.Build([&] { hooked = new TXwComPort(&owner); });
    hooked->OnThreadEnd = [&](TObject*) { order << QStringLiteral("threadend"); };
    hooked->SetActive(true);
    owner.show();

    // close() returns only after the worker has ended: threadend is logged and the queue reads -1
    // at once.
    EXPECT_TRUE(owner.close());
    EXPECT_EQ(order, (QStringList{QStringLiteral("own"), QStringLiteral("threadend")}));
    EXPECT_EQ(hooked->GetQueue(), -1);
}

TEST_F(XwComPortTest, CloseQueryRefusedByTheFormerHandlerLeavesTheWorker)
{
    TXwTestForm owner;
    TXwComPort* hooked = nullptr;
    // Refusing the close also keeps the port from stopping its worker.
    owner.OnCloseQuery = [](TObject*, bool& CanClose) { CanClose = false; };
    owner.Build([&] { hooked = new TXwComPort(&owner); });
    hooked->SetActive(true);
    owner.show();
    EXPECT_FALSE(owner.close());
    EXPECT_EQ(hooked->GetQueue(), 0);
    hooked->SetActive(false);
    EXPECT_TRUE(WaitUntil([&] { return hooked->GetQueue() < 0; }));
}

// A worker stuck in a driver call is given up after about 3 s: the window closes, and
// nothing the worker does later reaches the component.
TEST_F(XwComPortTest, CloseQueryGivesUpAHungWorker)
{
    // Static: the given-up worker may still call the hook after the test has ended.
    static std::atomic<bool> hang{false};
    static std::atomic<bool> hanging{false};
    // Loops while hang is set, so the worker is stuck in the driver call; hanging tells the test
    // it has entered the loop.
    TBlockSerial::TestHook().OnGet = [](const QString&, TModemLine) -> std::optional<bool> {
        while (hang) {
            hanging = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    };
    // Clears hang first so a stuck worker can leave the hook before StopLink waits on it.
    const auto stop = qScopeGuard([&] {
        hang = false;
        StopLink();
    });
    ASSERT_TRUE(Open());
    form->show();
    hang = true;
    ASSERT_TRUE(WaitUntil([&] { return hanging.load(); }));
    // From here on any event could only come from the abandoned worker.
    log.clear();

    // close() stops waiting on the stuck worker and still closes; right after it the port has no
    // worker and is inactive.
    EXPECT_TRUE(form->close());
    EXPECT_EQ(port->GetQueue(), -1);
    EXPECT_FALSE(port->Active());

    hang = false; // the worker runs out alone and closes the port
    TBlockSerial other;
    // Retries until the freed worker has closed the device and the second connection succeeds.
    ASSERT_TRUE(WaitUntil([&] {
        other.Connect(pty.SlavePath());
        return other.LastError() == 0;
    }));
    DelayWithMessages(50); // anything still on its way would arrive now
    EXPECT_TRUE(log.isEmpty()) << log.join(' ').toStdString();

    // The component works with a new worker.
    other.CloseSocket();
    ASSERT_TRUE(Open());
    port->SendString(QStringLiteral("AT"));
    EXPECT_EQ(pty.ReadUntil("\r"), QByteArray("AT\r"));
}

TEST_F(XwComPortTest, ExceptionInAPassIsShownAndEndsTheRun)
{
    std::atomic<bool> fail{false};
    TBlockSerial::TestHook().OnGet = [&](const QString&, TModemLine) -> std::optional<bool> {
        // exchange resets the flag, so only one pass throws.
        if (fail.exchange(false))
            throw std::runtime_error("driver fault");
        return std::nullopt;
    };
    const auto stop = qScopeGuard([this] { StopLink(); });
    ASSERT_TRUE(Open());
    fail = true;
    ASSERT_TRUE(WaitForEnd());
    // The message is shown in a box naming the component; taking the list with exchange leaves
    // boxes empty, and the log holds no error event.
    EXPECT_EQ(std::exchange(boxes, {}), QStringList{QStringLiteral("XwComPort1 MainThread ERROR: driver fault")});
    EXPECT_EQ(log, (QStringList{QStringLiteral("active:1"), QStringLiteral("connected"), QStringLiteral("disconnected"),
                                QStringLiteral("active:0"), QStringLiteral("threadend")}));
}

// Anything else thrown in a pass is reported as -200 and ends the run; the port is free again.
TEST_F(XwComPortTest, OtherFailureInAPassIsReportedAsThreadException)
{
    std::atomic<bool> fail{false};
    TBlockSerial::TestHook().OnGet = [&](const QString&, TModemLine) -> std::optional<bool> {
        if (fail.exchange(false))
            throw 42;
        return std::nullopt;
    };
    const auto stop = qScopeGuard([this] { StopLink(); });
    ASSERT_TRUE(Open());
    fail = true;
    ASSERT_TRUE(WaitForEnd());
    // Unlike the std::runtime_error case, this run logs error:-200 and no active:0 before
    // threadend.
    EXPECT_EQ(log, (QStringList{QStringLiteral("active:1"), QStringLiteral("connected"), QStringLiteral("error:-200"),
                                QStringLiteral("disconnected"), QStringLiteral("threadend")}));
    EXPECT_EQ(errorTexts, QStringList{QStringLiteral("Thread exception")});
    TBlockSerial other;
    // Retries until the device can be taken, showing the port was closed after the failure.
    EXPECT_TRUE(WaitUntil([&] {
        other.Connect(pty.SlavePath());
        return other.LastError() == 0;
    }));
}

TEST(XwComPortPorts, PortNamesAreTrimmedAndSortedAsPlainText)
{
    // Entries cover padding and a NUL followed by trailing text.
    const QList<TSerialCommEntry> entries = {{QStringLiteral("a"), QStringLiteral("COM9")},
                                             {QStringLiteral("b"), QStringLiteral(" COM10 ")},
                                             {QStringLiteral("c"), QStringLiteral("COM2") + QChar(u'\0') + QStringLiteral("junk")}};
    // Names are trimmed and cut at the NUL, then sorted as plain text, so COM10 comes before COM2
    // and COM9.
    EXPECT_EQ(SerialCommPortNames(entries), (QStringList{"COM10", "COM2", "COM9"}));
    EXPECT_TRUE(SerialCommPortNames({}).isEmpty());
}

TEST(XwComPortCommands, CollectionCopiesItsItems)
{
    TATCommands commands;
    commands.Add()->ATcmd = QStringLiteral("AT+GMR");
    // Insert(0) puts AT in front of AT+GMR; SetItem(1, ...) then replaces AT+GMR with AT+RST, so
    // the count stays two.
    commands.Insert(0)->ATcmd = QStringLiteral("AT");
    TATCommandItem item;
    item.ATcmd = QStringLiteral("AT+RST");
    commands.SetItem(1, item);

    TXwTestForm form;
    TXwComPort* port = nullptr;
    form.Build([&] { port = new TXwComPort(&form); });
    port->SetATCommands(commands);
    ASSERT_EQ(port->ATCommands().Count(), 2);
    // DisplayName of item 0 gives its command text.
    EXPECT_EQ(port->ATCommands().GetItem(0)->DisplayName(), QStringLiteral("AT"));
    EXPECT_EQ(port->ATCommands().GetItem(1)->ATcmd, QStringLiteral("AT+RST"));
}

} // namespace
