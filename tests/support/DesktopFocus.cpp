#include "DesktopFocus.h"

#include "TestWait.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

xcb_atom_t AtomOn(xcb_connection_t* connection, const char* name)
{
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Asks the window manager for the frame a window would get and waits for the answer, which it
// gives only after every request that reached it before.
bool FrameExtentsAnswered(xcb_connection_t* connection, xcb_window_t root, xcb_window_t probe)
{
    const xcb_atom_t extents = AtomOn(connection, "_NET_FRAME_EXTENTS");
    xcb_delete_property(connection, probe, extents);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = probe;
    message.type = AtomOn(connection, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    return WaitUntil([&] {
        auto* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        const bool set = reply && xcb_get_property_value_length(reply) == 4 * sizeof(quint32);
        std::free(reply);
        return set;
    }, 10000);
}

} // namespace

xcb_window_t XWindowOf(QWidget* window)
{
    return xcb_window_t(window->windowHandle()->winId());
}

bool Managed(TDesktopView& desktop, QWidget* window)
{
    if (!window->windowHandle())
        return false; // not shown yet
    const std::vector<quint32> stack = desktop.Stacking();
    return std::find(stack.begin(), stack.end(), XWindowOf(window)) != stack.end();
}

bool HasTheKeyboard(TDesktopView& desktop, QWidget* window)
{
    return QGuiApplication::focusWindow() == window->windowHandle() && desktop.ActiveWindow() == XWindowOf(window);
}

bool CaughtUpWithTheWindowManager()
{
    // Asked on the program's own connection, so the window manager gets the question after
    // everything the program sent before it.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return false;
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // The first answer comes after the window manager's own requests that the program's caused
    // (the keyboard given to a window); the second after it took in what came of those.
    const bool answered = FrameExtentsAnswered(connection, root, probe) && FrameExtentsAnswered(connection, root, probe);
    xcb_destroy_window(connection, probe);
    // Every event sent to the program up to here is handled.
    QGuiApplication::sync();
    return answered;
}

bool PressKeyWithTheKeyboard(TDesktopView& desktop, QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (!WaitUntil([&] { return HasTheKeyboard(desktop, window); }, 10000))
        return false;
    QTest::keyClick(window->windowHandle(), key, modifiers);
    return true;
}

void AnswerFileDialog(TDesktopView& desktop, std::optional<QString> name, int& seen)
{
    QTimer::singleShot(0, [&desktop, name, &seen] {
        QWidget* dialog = nullptr;
        const bool up = WaitUntil([&] {
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return dialog && HasTheKeyboard(desktop, dialog);
        }, 10000);
        EXPECT_TRUE(up) << "no file dialog came up";
        if (!up)
            return;
        seen++;
        QWindow* window = dialog->windowHandle();
        if (!name) {
            QTest::keyClick(window, Qt::Key_Escape);
            return;
        }
        for (const QChar c : *name)
            QTest::keyClick(window, c.toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
    });
}
