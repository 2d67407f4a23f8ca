/*
 * Reads and changes properties of a window through a connection that each call opens and closes
 * for itself. Both entry points check the platform, then the connection and the id, and set an
 * error trap before any request that names the window. One merges two states into the window's
 * list; the other sends a request to the window manager and polls a property for the answer.
 */
#include "ui/X11WindowHints.h"

#include "desktop/SessionPlatform.h"
#include "desktop/X11ErrorTrap.h"
#include "desktop/X11Property.h"

#include <QElapsedTimer>
#include <QThread>

// After Qt: Xlib defines macros (Bool, Status) that clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

#include <memory>
#include <vector>

namespace {
struct DisplayCloser
{
    void operator()(Display *display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

std::vector<long> cardinals(Display *display, Window window, Atom property, Atom type)
{
    return X11Property::read(display, window, property, type).longs();
}

bool windowManagerRunning(Display *display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    return !cardinals(display, DefaultRootWindow(display), check, XA_WINDOW).empty();
}
} // namespace

void X11WindowHints::skipTaskbar(WindowId window)
{
    // On any other platform the id is not an X11 window.
    if (!SessionPlatform::windowsAreX11())
        return;
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display || !window)
        return;
    // Declared after display, so it is destroyed first, while the connection is still open.
    X11ErrorTrap trap(display.get());
    const Atom state = XInternAtom(display.get(), "_NET_WM_STATE", False);
    // Qt keeps the states it finds on an unmapped window when it maps it.
    std::vector<long> states = cardinals(display.get(), window, state, XA_ATOM);
    for (const char *name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const long atom = long(XInternAtom(display.get(), name, False));
        if (std::find(states.begin(), states.end(), atom) == states.end())
            states.push_back(atom);
    }
    // The list is replaced whole, which is why the states found were read and merged first. Xlib
    // takes format 32 data as an array of long, even where long has 64 bits.
    XChangeProperty(display.get(), window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(states.data()), int(states.size()));
    // Make sure the server has it before Qt maps the window.
    XSync(display.get(), False);
}

std::optional<QMargins> X11WindowHints::requestFrameExtents(WindowId window, int timeoutMs)
{
    if (!SessionPlatform::windowsAreX11())
        return std::nullopt;
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display || !window)
        return std::nullopt;
    X11ErrorTrap trap(display.get());
    if (!windowManagerRunning(display.get()))
        return QMargins();
    const Window root = DefaultRootWindow(display.get());
    const Atom extents = XInternAtom(display.get(), "_NET_FRAME_EXTENTS", False);

    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(display.get(), "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    // The event goes to the root window, where the window manager listens with these masks; its
    // window field names the window meant.
    XSendEvent(display.get(), root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display.get());

    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const std::vector<long> values = cardinals(display.get(), window, extents, XA_CARDINAL);
        // Tested before the size: a failed read must end the wait at once, not look like an answer
        // still to come.
        if (trap.requestFailed()) // the window is gone
            return std::nullopt;
        // QMargins takes left, top, right, bottom, so the middle two are swapped: 1, 2, 30, 4
        // becomes QMargins(1, 30, 2, 4).
        if (values.size() >= 4) // left, right, top, bottom
            return QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
        // Checked after the read, so even a timeout of 0 reads the property once.
        if (waited.elapsed() >= timeoutMs)
            return std::nullopt;
        QThread::msleep(5);
    }
}
