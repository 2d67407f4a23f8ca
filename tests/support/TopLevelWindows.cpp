/*
 * Looks at and drives X11 windows from outside their programs, over a display connection of its
 * own. Searches by title walk the window tree through collect(), while cardinals() reads the
 * numeric properties behind the managed list, opacity, work area, frame and maximized state. The
 * send and request methods put events on the connection and flush them without waiting for an
 * effect, so a caller has to poll for the result. With no display, the methods return empty values
 * or do nothing.
 */
#include "TopLevelWindows.h"

#include "Waiting.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
// Windows come and go while the tests walk the tree; their errors must not end the test program.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}
} // namespace

TopLevelWindows::TopLevelWindows() : m_display(XOpenDisplay(nullptr))
{
    // The handler holds for the whole process, so it also covers errors on other Xlib connections
    // of the test program.
    XSetErrorHandler(ignoreErrors);
}

TopLevelWindows::~TopLevelWindows()
{
    if (m_display)
        XCloseDisplay(m_display);
}

QString TopLevelWindows::title(WindowId window) const
{
    if (!m_display)
        return {};
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    const Atom netName = XInternAtom(m_display, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    QString result;
    // The length counts 32-bit units, so up to 4096 bytes are read. A property that is missing or
    // of another type also returns Success, which is why the type is compared.
    if (XGetWindowProperty(m_display, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
            Success &&
        data && type == utf8) {
        result = QString::fromUtf8(reinterpret_cast<char *>(data), int(items));
    }
    if (data)
        XFree(data);
    // Windows without the UTF-8 title may still carry the older WM_NAME, which XFetchName reads.
    if (!result.isEmpty())
        return result;
    char *name = nullptr;
    if (XFetchName(m_display, window, &name) && name) {
        result = QString::fromLocal8Bit(name);
        XFree(name);
    }
    return result;
}

QList<TopLevelWindows::WindowId> TopLevelWindows::windowsTitled(const QString &text) const
{
    QList<WindowId> found;
    if (m_display) {
        // A window manager may put client windows inside frames, so the whole tree is searched and
        // not just the root's children.
        collect(DefaultRootWindow(m_display), [&](WindowId window) {
            if (title(window) == text)
                found << window;
        });
    }
    return found;
}

QStringList TopLevelWindows::allTitles() const
{
    QStringList titles;
    if (m_display) {
        collect(DefaultRootWindow(m_display), [&](WindowId window) {
            const QString text = title(window);
            if (!text.isEmpty())
                titles << text;
        });
    }
    return titles;
}

bool TopLevelWindows::isViewable(WindowId window) const
{
    XWindowAttributes attributes;
    if (!m_display || !XGetWindowAttributes(m_display, window, &attributes))
        return false;
    // IsViewable means that the window and its ancestors are all mapped; a mapped window in an
    // unmapped parent does not count.
    return attributes.map_state == IsViewable;
}

int TopLevelWindows::mappedTopLevelCount() const
{
    if (!m_display)
        return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    int mapped = 0;
    // Direct children of the root only, so a framed window counts once, by its frame.
    if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            mapped += isViewable(children[i]) ? 1 : 0;
    }
    if (children)
        XFree(children);
    return mapped;
}

void TopLevelWindows::sendDeleteWindow(WindowId window) const
{
    if (!m_display)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(m_display, window, False, NoEventMask, &event);
    // Xlib buffers requests; without the flush the event could stay in this process.
    XFlush(m_display);
}

void TopLevelWindows::sendClick(WindowId window, int x, int y) const
{
    if (!m_display)
        return;
    Window child = 0;
    int rootX = 0, rootY = 0;
    // The event carries both positions: with the window at (100, 50), a click at (10, 20) is (110,
    // 70) on the root.
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), x, y, &rootX, &rootY, &child);
    for (const int type : {ButtonPress, ButtonRelease}) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(m_display);
        event.xbutton.time = CurrentTime;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.x_root = rootX;
        event.xbutton.y_root = rootY;
        event.xbutton.button = Button1;
        // The state is that from just before the event, so the button is down only for the
        // release.
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        XSendEvent(m_display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    XFlush(m_display);
}

void TopLevelWindows::collect(WindowId window, const std::function<void(WindowId)> &visit) const
{
    visit(window);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // A window that vanished during the walk ends just its own branch.
    if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i)
        collect(children[i], visit);
    if (children)
        XFree(children);
}

QList<long> TopLevelWindows::cardinals(WindowId window, const char *property, const char *type) const
{
    QList<long> values;
    if (!m_display)
        return values;
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    // At most 1024 items are read; a missing property or one of another type gives an empty list.
    if (XGetWindowProperty(m_display, window, XInternAtom(m_display, property, False), 0, 1024, False,
                           XInternAtom(m_display, type, False), &actualType, &format, &items, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const long *longs = reinterpret_cast<const long *>(data);
        for (unsigned long i = 0; i < items; ++i)
            values << longs[i];
    }
    if (data)
        XFree(data);
    return values;
}

QList<TopLevelWindows::WindowId> TopLevelWindows::managedWindows() const
{
    QList<WindowId> windows;
    if (m_display) {
        for (long window : cardinals(DefaultRootWindow(m_display), "_NET_CLIENT_LIST", "WINDOW"))
            windows << WindowId(window);
    }
    return windows;
}

int TopLevelWindows::opacity(WindowId window) const
{
    const QList<long> values = cardinals(window, "_NET_WM_WINDOW_OPACITY", "CARDINAL");
    if (values.isEmpty())
        return -1;
    // The cast drops the sign extension a long may carry. Full opacity 0xffffffff gives 255 and
    // 0x80000000 gives 128; the -1 above means that no value was read.
    return qRound(double(quint32(values.first())) * 255.0 / 0xffffffffu);
}

QRect TopLevelWindows::workArea() const
{
    if (!m_display)
        return {};
    // The property holds four numbers per desktop; the first four are those of the first desktop.
    const QList<long> area = cardinals(DefaultRootWindow(m_display), "_NET_WORKAREA", "CARDINAL");
    return area.size() >= 4 ? QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3])) : QRect();
}

QRect TopLevelWindows::frameRect(WindowId window) const
{
    const QList<long> extents = cardinals(window, "_NET_FRAME_EXTENTS", "CARDINAL"); // left, right, top, bottom
    XWindowAttributes attributes;
    Window child = 0;
    int x = 0, y = 0;
    if (!m_display || extents.size() != 4 || !XGetWindowAttributes(m_display, window, &attributes) ||
        !XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child))
        return {};
    // A 320x200 client at (105, 130) with extents 5, 5, 30, 5 gives a frame at (100, 100) of
    // 330x235.
    return QRect(x - int(extents[0]), y - int(extents[2]), attributes.width + int(extents[0] + extents[1]),
                 attributes.height + int(extents[2] + extents[3]));
}

bool TopLevelWindows::isMaximized(WindowId window) const
{
    if (!m_display)
        return false;
    const QList<long> state = cardinals(window, "_NET_WM_STATE", "ATOM");
    // Both directions must be set; a window maximized only one way does not count.
    return state.contains(long(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False))) &&
           state.contains(long(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_VERT", False)));
}

void TopLevelWindows::requestMaximized(WindowId window, bool maximized) const
{
    if (!m_display)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = maximized ? 1 : 0; // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
    event.xclient.data.l[1] = long(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[2] = long(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[3] = 2; // a user's request, as a pager sends it
    // Sent to the root with these masks so that the window manager receives it;
    // event.xclient.window names the window meant.
    XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(m_display);
}

TopLevelWindows::WindowId TopLevelWindows::waitForViewable(const QString &text, int timeoutMs, int stepMs) const
{
    WindowId found = 0;
    waitUntil(
        timeoutMs,
        [&] {
            // With several viewable matches the last one in tree order is returned.
            for (const WindowId window : windowsTitled(text)) {
                if (isViewable(window))
                    found = window;
            }
            return found != 0;
        },
        stepMs);
    return found;
}
