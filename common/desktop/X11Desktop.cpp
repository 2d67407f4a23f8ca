#include "desktop/X11Desktop.h"

#include "config/ProgramFolder.h"
#include "Rendezvous.h"
#include "desktop/X11ErrorTrap.h"
#include "desktop/X11Property.h"

#include <QList>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
// Only this much of a title takes part in the search, in UTF-16 code units.
constexpr int titleLimit = 254;
// Window-manager frames nest the client a few levels deep at most.
constexpr int frameDepthLimit = 6;

} // namespace

X11Desktop::X11Desktop()
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    m_netWmName = XInternAtom(m_display, "_NET_WM_NAME", False);
    m_utf8String = XInternAtom(m_display, "UTF8_STRING", False);
    m_netWmPid = XInternAtom(m_display, "_NET_WM_PID", False);
    m_wmState = XInternAtom(m_display, "WM_STATE", False);
    m_quitRequest = XInternAtom(m_display, quitRequestAtomName(), False);
    m_netActiveWindow = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
}

X11Desktop::~X11Desktop()
{
    if (m_display)
        XCloseDisplay(m_display);
}

const char *X11Desktop::quitRequestAtomName()
{
    return Rendezvous::quitRequestAtom;
}

Desktop::WindowId X11Desktop::findWindowByTitle(const QString &text)
{
    if (!m_display || text.isEmpty())
        return 0;
    const QString ownFolder = ProgramFolder::path();
    if (ownFolder.isEmpty())
        return 0;

    // Windows may vanish while we look at them.
    X11ErrorTrap trap(m_display);
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
        return 0;
    QList<WindowId> topLevel;
    // XQueryTree lists the root's children from the bottom of the stacking order up.
    for (unsigned int i = count; i > 0; --i)
        topLevel.append(children[i - 1]);
    if (children)
        XFree(children);
    trap.requestFailed();

    for (const WindowId window : topLevel) {
        QList<WindowId> clients;
        clientWindows(trap, window, 0, &clients);
        // A window the window manager does not manage (never shown, or hidden) is its own client.
        if (clients.isEmpty())
            clients.append(window);
        for (const WindowId client : clients) {
            if (matches(trap, client, text, ownFolder))
                return client;
        }
    }
    return 0;
}

void X11Desktop::postQuitRequest(WindowId window)
{
    if (!m_display || window == 0)
        return;
    X11ErrorTrap trap(m_display); // the window may be gone already
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = m_quitRequest;
    event.xclient.format = 32;
    XSendEvent(m_display, window, False, NoEventMask, &event);
    XFlush(m_display);
}

void X11Desktop::activate(WindowId window)
{
    if (!m_display || window == 0)
        return;
    X11ErrorTrap trap(m_display); // the window may be gone already
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = m_netActiveWindow;
    event.xclient.format = 32;
    // Source 2: the request comes on the user's behalf (a second start is a click), as from a task bar,
    // which window managers honour where they would hold back an application's own request.
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XRaiseWindow(m_display, window);
    XSync(m_display, False);
}

bool X11Desktop::matches(X11ErrorTrap &trap, WindowId window, const QString &text, const QString &ownFolder)
{
    if (!title(trap, window).left(titleLimit).contains(text, Qt::CaseSensitive))
        return false;
    // Linux folders differ by letter case, so the folder must be the same, byte for byte, after
    // symbolic links are resolved on both sides.
    return programFolderOf(trap, window) == ownFolder;
}

QString X11Desktop::title(X11ErrorTrap &trap, WindowId window)
{
    const X11Property name = X11Property::read(m_display, window, m_netWmName, m_utf8String);
    if (!trap.requestFailed() && name.format() == 8)
        return QString::fromUtf8(name.bytes());
    XTextProperty property{};
    if (!XGetWMName(m_display, window, &property) || trap.requestFailed() || !property.value)
        return {};
    QString result;
    if (property.encoding == XA_STRING) {
        result = QString::fromLatin1(reinterpret_cast<const char *>(property.value), static_cast<int>(property.nitems));
    } else {
        char **list = nullptr;
        int listCount = 0;
        if (Xutf8TextPropertyToTextList(m_display, &property, &list, &listCount) >= Success && list) {
            if (listCount > 0)
                result = QString::fromUtf8(list[0]);
            XFreeStringList(list);
        }
    }
    XFree(property.value);
    return result;
}

QString X11Desktop::programFolderOf(X11ErrorTrap &trap, WindowId window)
{
    const std::vector<long> pid = X11Property::read(m_display, window, m_netWmPid, XA_CARDINAL, 1).longs();
    if (trap.requestFailed() || pid.size() != 1)
        return {};
    const unsigned long value = static_cast<unsigned long>(pid[0]);
    if (value == 0)
        return {};
    return ProgramFolder::folderOfProgram(QStringLiteral("/proc/%1/exe").arg(value));
}

bool X11Desktop::hasWmState(X11ErrorTrap &trap, WindowId window)
{
    const X11Property state = X11Property::read(m_display, window, m_wmState, AnyPropertyType, 2);
    return !trap.requestFailed() && !state.isEmpty();
}

void X11Desktop::clientWindows(X11ErrorTrap &trap, WindowId window, int depth, QList<WindowId> *found)
{
    // The window manager marks each client it manages with WM_STATE; frames do not carry it.
    if (hasWmState(trap, window)) {
        found->append(window);
        return;
    }
    if (depth >= frameDepthLimit)
        return;
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    const bool ok = XQueryTree(m_display, window, &root, &parent, &children, &count) && !trap.requestFailed();
    QList<WindowId> list;
    for (unsigned int i = count; ok && i > 0; --i)
        list.append(children[i - 1]);
    if (children)
        XFree(children);
    for (const WindowId child : list)
        clientWindows(trap, child, depth + 1, found);
}
