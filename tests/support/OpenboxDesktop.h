#pragma once

// A desktop of its own, as a user's has one, for the tests of window places and the start-up
// benchmark: an Xvfb server on a free display with the openbox window manager, and what a
// pager sees of the windows on it (their client areas, the frames openbox puts around them,
// which is active, how they stack) and does with them (moves them as a user drags them).

#include "TestWait.h"

#include <QList>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

inline xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Asks the window manager, on the connection, for the frame a probe window would get and waits
// for the answer, which it gives only once it has handled every request and event that reached
// it before, and after its own requests that came of them; false when it did not answer.
inline bool WindowManagerAnswered(xcb_connection_t* connection)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t extents = InternAtom(connection, "_NET_FRAME_EXTENTS");
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = probe;
    message.type = InternAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    const bool answered = WaitUntil([&] {
        auto* reply = xcb_get_property_reply(connection, xcb_get_property(connection, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4),
                                             nullptr);
        const bool set = reply && xcb_get_property_value_length(reply) == 4 * sizeof(quint32);
        std::free(reply);
        return set;
    }, WindowSystemStepMs);
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    return answered;
}

// One top-level window as the window manager shows it.
struct TDesktopWindow {
    xcb_window_t Id = 0;
    QString Title;
    QRect Client;      // in screen coordinates
    QMargins Frame;    // the title bar and borders around it; empty until it is framed
    QRect Outer() const { return Client.marginsAdded(Frame); }
};

// What a pager sees of the windows on a display (their client areas, the frames the window
// manager puts around them, which is active, how they stack) and does with them.
class TDesktopView {
public:
    explicit TDesktopView(const QString& display) { Connect(display); }
    ~TDesktopView() { Disconnect(); }
    TDesktopView(const TDesktopView&) = delete;
    TDesktopView& operator=(const TDesktopView&) = delete;

    // The managed window whose title starts with the text, once the window manager has framed it.
    std::optional<TDesktopWindow> Find(const QString& titleStart)
    {
        for (const quint32 id : Cardinals(FRoot, "_NET_CLIENT_LIST")) {
            TDesktopWindow window;
            window.Id = id;
            window.Title = QString::fromUtf8(Property(id, "_NET_WM_NAME"));
            if (!window.Title.startsWith(titleStart))
                continue;
            const std::vector<quint32> extents = Cardinals(id, "_NET_FRAME_EXTENTS");
            auto* geometry = xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, id), nullptr);
            auto* place = xcb_translate_coordinates_reply(FConnection, xcb_translate_coordinates(FConnection, id, FRoot, 0, 0), nullptr);
            if (geometry && place && extents.size() == 4) {
                window.Client = QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
                window.Frame = QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
            }
            std::free(geometry);
            std::free(place);
            if (window.Client.isEmpty())
                return std::nullopt;
            return window;
        }
        return std::nullopt;
    }

    // Asks the window manager, as a pager does, to put the window's client area at the point.
    void Move(const TDesktopWindow& window, QPoint client)
    {
        constexpr quint32 kStaticGravity = 10;
        SendToManager(window.Id, "_NET_MOVERESIZE_WINDOW",
                      {kStaticGravity | (1u << 8) | (1u << 9) | (kFromPager << 12), quint32(client.x()), quint32(client.y())});
    }

    // Asks for the window to be activated, as a user's click on it does.
    void Activate(xcb_window_t window) { SendToManager(window, "_NET_ACTIVE_WINDOW", {kFromPager, XCB_CURRENT_TIME}); }

    // Asks for the window to be closed, as a user's click on its close button does.
    void Close(xcb_window_t window) { SendToManager(window, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, kFromPager}); }

    xcb_window_t ActiveWindow()
    {
        const std::vector<quint32> active = Cardinals(FRoot, "_NET_ACTIVE_WINDOW");
        return active.empty() ? 0 : active.front();
    }

    // The managed windows from the bottom of the stack to its top.
    std::vector<quint32> Stacking() { return Cardinals(FRoot, "_NET_CLIENT_LIST_STACKING"); }

    // The window manager has handled everything that reached it before this call: a window it
    // has framed is where it puts it. Requests of other connections still on their way are not
    // waited for.
    bool CaughtUp() { return WindowManagerAnswered(FConnection); }

protected:
    TDesktopView() = default;

    // False when no X server answers there.
    bool Connect(const QString& display)
    {
        FConnection = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(FConnection))
            return false;
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        return true;
    }

    void Disconnect()
    {
        if (FConnection)
            xcb_disconnect(FConnection);
        FConnection = nullptr;
    }

    bool ManagerRunning() { return !Cardinals(FRoot, "_NET_SUPPORTING_WM_CHECK").empty(); }

private:
    static constexpr quint32 kFromPager = 2; // the source of a request: a pager, or a user's click

    void SendToManager(xcb_window_t window, const char* type, std::initializer_list<quint32> data)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = Atom(type);
        std::copy(data.begin(), data.end(), message.data.data32);
        xcb_send_event(FConnection, 0, FRoot, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(FConnection);
    }

    xcb_atom_t Atom(const char* name) { return InternAtom(FConnection, name); }

    QByteArray Property(xcb_window_t window, const char* name)
    {
        auto* reply = xcb_get_property_reply(
            FConnection, xcb_get_property(FConnection, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
        QByteArray value;
        if (reply)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    std::vector<quint32> Cardinals(xcb_window_t window, const char* name)
    {
        const QByteArray value = Property(window, name);
        std::vector<quint32> numbers(size_t(value.size()) / sizeof(quint32));
        if (!numbers.empty()) // no property yet: nothing to copy, and no storage to copy to
            std::memcpy(numbers.data(), value.constData(), numbers.size() * sizeof(quint32));
        return numbers;
    }

    xcb_connection_t* FConnection = nullptr;
    xcb_window_t FRoot = 0;
};

// An Xvfb server on a free display with the openbox window manager, seen as a pager sees it.
class TOpenboxDesktop : public TDesktopView {
public:
    // Empty when both programs are installed; otherwise what is missing.
    static QString Missing()
    {
        QStringList missing;
        for (const char* program : {"Xvfb", "openbox"})
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
                missing.append(QLatin1String(program));
        return missing.join(QLatin1String(", "));
    }

    TOpenboxDesktop()
    {
        EndWithThisProcess(FServer);
        EndWithThisProcess(FManager);
        // Xvfb picks a free display and tells its number on the descriptor named.
        FServer.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(Screen().width()).arg(Screen().height()), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp")});
        QByteArray number;
        if (!WaitUntil([&] {
                FServer.waitForReadyRead(10);
                number += FServer.readAllStandardOutput();
                return number.contains('\n') || FServer.state() == QProcess::NotRunning;
            }, 20000) || !number.contains('\n'))
            return;
        FDisplay = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        if (!Connect(FDisplay))
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), FDisplay);
        FManager.setProcessEnvironment(env);
        FManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        FReady = WaitUntil([this] { return ManagerRunning(); }, 20000);
    }

    ~TOpenboxDesktop()
    {
        Disconnect();
        for (QProcess* process : {&FManager, &FServer}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }

    bool Ready() const { return FReady; }
    QList<qint64> ProcessIds() const { return {FServer.processId(), FManager.processId()}; }
    static QRect Screen() { return {0, 0, 1280, 800}; }
    QString Display() const { return FDisplay; }

private:
    // The desktop goes with the process that made it, however that ends (a crash, an abort,
    // ctest's kill at its time-out), not only through the destructor. The signal comes when
    // the thread that started the child ends: the desktop is made on the main thread.
    static void EndWithThisProcess(QProcess& process)
    {
        const pid_t parent = getpid();
        process.setChildProcessModifier([parent] {
            if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
                _exit(1);
        });
    }

    QProcess FServer;
    QProcess FManager;
    QString FDisplay;
    bool FReady = false;
};
