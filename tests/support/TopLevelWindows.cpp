#include "TopLevelWindows.h"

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
    if (XGetWindowProperty(m_display, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
            Success &&
        data && type == utf8) {
        result = QString::fromUtf8(reinterpret_cast<char *>(data), int(items));
    }
    if (data)
        XFree(data);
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
    return attributes.map_state == IsViewable;
}

int TopLevelWindows::mappedTopLevelCount() const
{
    if (!m_display)
        return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    int mapped = 0;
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
    XSendEvent(m_display, window, False, NoEventMask, &event);
    XFlush(m_display);
}

void TopLevelWindows::sendClick(WindowId window, int x, int y) const
{
    if (!m_display)
        return;
    Window child = 0;
    int rootX = 0, rootY = 0;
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
    if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i)
        collect(children[i], visit);
    if (children)
        XFree(children);
}
