// A start with default settings sends nothing anywhere: neither program looks up a name or
// opens an internet connection for its update check or its advertisement. Every socket
// connection and name look-up of this test program is observed where the C library is
// called, so nothing the windows do can slip past.
#include "form1_fixture.h"
#include "update_server_fixture.h"

#include "TRegistry.h"
#include "WebImage.h"
#include "XwTools.h"
#include "frmTcpTerminalU.h"

#include <QLabel>
#include <QTextDocument>
#include <gmock/gmock.h>

#include <dlfcn.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace {
std::mutex ObservedLock;
std::vector<std::string> Observed;

void Note(std::string what)
{
    std::lock_guard lock(ObservedLock);
    Observed.push_back(std::move(what));
}

void NoteAddress(const char* call, const sockaddr* address)
{
    if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6))
        return;
    char host[NI_MAXHOST] = "?";
    const socklen_t size = address->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    ::getnameinfo(address, size, host, sizeof(host), nullptr, 0, NI_NUMERICHOST);
    Note(std::string(call) + " " + host);
}

template <typename F>
F Real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

std::vector<std::string> TakeObserved()
{
    std::lock_guard lock(ObservedLock);
    return std::exchange(Observed, {});
}
} // namespace

// The C library's calls as the rest of the program sees them, noted and passed on.
extern "C" int connect(int fd, const sockaddr* address, socklen_t size)
{
    static const auto real = Real<int (*)(int, const sockaddr*, socklen_t)>("connect");
    NoteAddress("connect", address);
    return real(fd, address, size);
}

extern "C" ssize_t sendto(int fd, const void* data, size_t size, int flags, const sockaddr* address,
                          socklen_t addressSize)
{
    static const auto real = Real<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
    NoteAddress("sendto", address);
    return real(fd, data, size, flags, address, addressSize);
}

extern "C" ssize_t sendmsg(int fd, const msghdr* message, int flags)
{
    static const auto real = Real<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    NoteAddress("sendmsg", static_cast<const sockaddr*>(message->msg_name));
    return real(fd, message, flags);
}

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    static const auto real = Real<int (*)(const char*, const char*, const addrinfo*, addrinfo**)>("getaddrinfo");
    Note(std::string("getaddrinfo ") + (node ? node : ""));
    return real(node, service, hints, result);
}

namespace {
QString PlainText(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}
} // namespace

class DefaultStartTest : public Form1Fixture {
protected:
    void SetUp() override
    {
        Form1Fixture::SetUp();
        // The fixture turns the picture off for every test; here the program's own default counts.
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(AppKey(), false));
        ASSERT_TRUE(registry.DeleteValue(QStringLiteral("advert_url")));
        TakeObserved();
    }
};

TEST_F(DefaultStartTest, MainProgramAsksNoServer)
{
    ShowForm1();
    // The end of the update check and the advertisement's moment, 2 s after the start.
    ASSERT_TRUE(WaitUntil([] { return UpdateStatusShown && AdvertStarted; }, 15000));
    ProcessMessagesFor(100);
    EXPECT_EQ(TakeObserved(), std::vector<std::string>{});
    EXPECT_FALSE(frm_reklama->WebImage1->Busy());
    // No check was made, so the panel claims nothing about being current.
    EXPECT_EQ(PlainText(Form1->StatusPanels[1]->text()), QStringLiteral("Orvik ESP Terminal ") + GetVersionText());
}

TEST_F(DefaultStartTest, TcpTerminalAsksNoServer)
{
    frm_reklama = new Tfrm_reklama; // as the companion's main block makes it
    TfrmTcpTerminal window;
    window.show();
    ASSERT_TRUE(WaitUntil([&] {
        return window.lbUpdate->text() != QStringLiteral("wait for update check ...") && !window.tmAdvert->isActive();
    }, 15000));
    ProcessMessagesFor(100);
    EXPECT_EQ(TakeObserved(), std::vector<std::string>{});
    EXPECT_FALSE(frm_reklama->WebImage1->Busy());
    EXPECT_EQ(PlainText(window.lbUpdate->text()), QStringLiteral("XwTerminalTCP ") + GetVersionText());
}

TEST_F(DefaultStartTest, ObserverSeesTheConnectionsOfASetAddress)
{
    TLocalHttpServer server;
    server.Answer(QStringLiteral("/p.jpg"), QByteArray(), 404);
    WriteSetting(QStringLiteral("update_url"), server.Url(QStringLiteral("/u.inf")));
    WriteSetting(QStringLiteral("advert_url"), server.Url(QStringLiteral("/p.jpg")));
    ShowForm1();
    ASSERT_TRUE(WaitUntil([&] { return UpdateStatusShown && server.Requests.size() == 2; }, 15000));
    EXPECT_THAT(TakeObserved(), ::testing::AllOf(::testing::Not(::testing::IsEmpty()),
                                                 ::testing::Each(std::string("connect 127.0.0.1"))));
}
