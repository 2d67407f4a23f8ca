/*
 * Checks X11Desktop's window search by title, and its behaviour with no display, against X servers
 * started by the tests. Windows come from two sources: OwnWindow makes them inside the test
 * process with chosen properties left out, and TestWindowProcess runs a separate program that owns
 * one. Most tests start the server first, then make the windows, then search, because plain Xlib
 * calls here find the server through DISPLAY. Window ids are the common currency: a search must
 * return the id of the expected window, and 0 means nothing was found. Helpers such as raise and
 * isManaged open connections of their own, so they see only what the server already knows.
 */
#include "NamedRows.h"
#include "TestWindowProcess.h"
#include "Waiting.h"
#include "desktop/X11Desktop.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
// A window of the test process itself, made with plain Xlib so each property can be left out.
class OwnWindow
{
public:
    // WmNameOnly leaves _NET_WM_NAME unset, so the title can only be read from the older WM_NAME
    // property.
    enum class Name { NetWmName, WmNameOnly };
    // Missing leaves out _NET_WM_PID, the property that ties a window to the process that made it.
    enum class Pid { Own, Missing };

    // Properties go on before the window is mapped, so nobody sees it on screen without them. If
    // the display cannot be opened the object stays empty and id() is 0.
    explicit OwnWindow(const QByteArray &title, Name name = Name::NetWmName, Pid pid = Pid::Own)
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 200, 100, 0, 0, 0);
        if (name == Name::NetWmName)
            XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_NAME", False),
                            XInternAtom(m_display, "UTF8_STRING", False), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(title.constData()), title.size());
        else
            XStoreName(m_display, m_window, title.constData());
        if (pid == Pid::Own) {
            // Xlib takes format 32 property data as an array of long, even where long has 64 bits;
            // a pid_t or a 32-bit integer here would be read past its end.
            const long value = getpid();
            XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char *>(&value), 1);
        }
        XMapWindow(m_display, m_window);
        // Requests wait in this connection's buffer until flushed. The sync returns once the
        // server has handled them, so a search over another connection can find the window
        // straight after construction.
        XSync(m_display, False);
    }
    // The server destroys a client's windows when its connection closes, so the window needs no
    // separate destroy call. It lives exactly as long as this object.
    ~OwnWindow()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    unsigned long id() const { return m_window; }

private:
    Display *m_display = nullptr;
    Window m_window = 0;
};

// Searches until the expected window shows up, for windows another process is still creating.
void raise(unsigned long window)
{
    // The sync below makes the new stacking order take effect before this returns, so the caller
    // can search at once without polling.
    Display *display = XOpenDisplay(nullptr);
    XRaiseWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
}

bool isMapped(unsigned long window)
{
    Display *display = XOpenDisplay(nullptr);
    // IsUnmapped is 0, so attributes that were never filled in read as not mapped.
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XCloseDisplay(display);
    return attributes.map_state != IsUnmapped;
}

// The window manager marks a window with WM_STATE once it has framed it and taken it in.
bool isManaged(unsigned long window)
{
    Display *display = XOpenDisplay(nullptr);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // A missing property is still reported as Success, with a count of 0, so the return value
    // alone does not tell whether WM_STATE is set. The property's type does not matter here, hence
    // AnyPropertyType.
    const bool ok = XGetWindowProperty(display, window, XInternAtom(display, "WM_STATE", False), 0, 2, False,
                                       AnyPropertyType, &type, &format, &count, &after, &data) == Success;
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return ok && count > 0;
}
} // namespace

TEST(X11Desktop, EachProgramFindsTheOthersWindowThroughTheWindowManager)
{
    XvfbServer x(XvfbServer::WindowManager::Openbox);
    ASSERT_TRUE(x.isRunning());
    OwnWindow launcher("ZAV Launcher 1.2");
    // While the window manager is taking the window in, its new frame hides it from the walk: a search
    // before that can find the bare window and one a moment later cannot. Wait until it is framed.
    ASSERT_TRUE(waitUntil(5000, [&] { return isManaged(launcher.id()); }));
    X11Desktop searcher;
    ASSERT_EQ(findWindowSoon(searcher, "ZAV Launcher 1.2", launcher.id()), launcher.id());
    // The other process searches by part of the title: "ZAV Launcher" must match "ZAV Launcher
    // 1.2", and it prints the id it found.
    TestWindowProcess updater({"--label", "ZAV Updator", "--find", "ZAV Launcher"});
    const unsigned long updaterWindow = updater.waitReady();
    ASSERT_NE(updaterWindow, 0u);
    EXPECT_EQ(updater.waitFor("found "), QStringLiteral("found %1").arg(launcher.id()));

    ASSERT_TRUE(waitUntil(5000, [&] { return isManaged(updaterWindow); }));
    X11Desktop desktop;
    EXPECT_EQ(findWindowSoon(desktop, "ZAV Updator", updaterWindow), updaterWindow);
    // A match is a case-sensitive substring: "Updator" is enough, while a different case or an
    // extra trailing space fails. An empty search finds nothing, although an empty string is
    // contained in every title.
    EXPECT_EQ(desktop.findWindowByTitle("Updator"), updaterWindow);
    EXPECT_EQ(desktop.findWindowByTitle("ZAV updator"), 0u);
    EXPECT_EQ(desktop.findWindowByTitle("ZAV Updator "), 0u);
    EXPECT_EQ(desktop.findWindowByTitle(""), 0u);
}

TEST(X11Desktop, HigherOfTwoMatchingWindowsWins)
{
    XvfbServer x;
    ASSERT_TRUE(x.isRunning());
    TestWindowProcess first({"--label", "ZAV Launcher :: Connect"});
    const unsigned long firstWindow = first.waitReady();
    X11Desktop desktop;
    // Asserts that the older window matches on its own, so the later results depend on stacking
    // order and not on a title that never matched.
    ASSERT_EQ(findWindowSoon(desktop, "ZAV Launcher", firstWindow), firstWindow);

    TestWindowProcess second({"--label", "ZAV Launcher 1.0"});
    const unsigned long secondWindow = second.waitReady();
    EXPECT_EQ(findWindowSoon(desktop, "ZAV Launcher", secondWindow), secondWindow);

    raise(firstWindow);
    EXPECT_EQ(desktop.findWindowByTitle("ZAV Launcher"), firstWindow);
}

// Runs a copy of the test window program from a temporary folder, so two programs differ in where
// they lie while both titles match.
TEST(X11Desktop, WindowOfAProgramInAnotherFolderNeverMatches)
{
    XvfbServer x;
    ASSERT_TRUE(x.isRunning());
    QDir().mkpath(QStringLiteral(ZAV_TEST_WORK_DIR));
    QTemporaryDir elsewhere(QStringLiteral(ZAV_TEST_WORK_DIR "/elsewhere-XXXXXX"));
    const QString copy = elsewhere.filePath(QStringLiteral("zav_test_window"));
    ASSERT_TRUE(QFile::copy(TestWindowProcess::programPath(), copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOwner);

    TestWindowProcess ours({"--label", "ZAV Launcher 1.0"});
    const unsigned long oursWindow = ours.waitReady();
    // Started second, so its window lies above ours and would win if stacking alone decided.
    TestWindowProcess stranger({"--label", "ZAV Launcher - folder"}, copy);
    const unsigned long strangerWindow = stranger.waitReady();
    ASSERT_NE(strangerWindow, 0u);

    X11Desktop desktop;
    // The stranger's window is on top and matches by title; ours below is the one found.
    EXPECT_EQ(findWindowSoon(desktop, "ZAV Launcher", oursWindow), oursWindow);
    // Only the stranger's title contains "folder", so this shows it is refused even when no other
    // window competes.
    EXPECT_EQ(desktop.findWindowByTitle("folder"), 0u);
}

TEST(X11Desktop, HiddenWindowIsFound)
{
    XvfbServer x(XvfbServer::WindowManager::Openbox);
    ASSERT_TRUE(x.isRunning());
    TestWindowProcess updater({"--label", "ZAV Updator", "--hidden"});
    const unsigned long window = updater.waitReady();
    // Without this check a window that never came up would have id 0, which equals the search
    // result for nothing found.
    ASSERT_NE(window, 0u);
    X11Desktop desktop;
    EXPECT_EQ(findWindowSoon(desktop, "ZAV Updator", window), window);
    // Confirms that the window really was hidden, so the match above was not made on a visible
    // one.
    EXPECT_FALSE(isMapped(window));
}

// One row: a window's title, the property that carries it and whether it has a pid, then the text
// to search for and whether that must find the window.
struct TitleCase
{
    const char *name;
    QByteArray title;
    OwnWindow::Name source;
    OwnWindow::Pid pid;
    QString search;
    bool found;
};

class TitleCases : public ::testing::TestWithParam<TitleCase>
{
};

TEST_P(TitleCases, MatchesOnlyTheFirst254CodeUnitsOfAWindowWeCanInspect)
{
    const TitleCase &c = GetParam();
    XvfbServer x;
    ASSERT_TRUE(x.isRunning());
    OwnWindow window(c.title, c.source, c.pid);
    X11Desktop desktop;
    EXPECT_EQ(desktop.findWindowByTitle(c.search), c.found ? window.id() : 0u);
}

// 250 units of padding leave room for four more within the 254 compared. "ABCD" takes units 251 to
// 254 and is found; "ABCDE" would need unit 255 and is not.
const QByteArray padding(250, 'x');
INSTANTIATE_TEST_SUITE_P(
    Table, TitleCases,
    ::testing::Values(
        TitleCase{"Within254", padding + "ABCDEFGH", OwnWindow::Name::NetWmName, OwnWindow::Pid::Own, "ABCD", true},
        TitleCase{"Beyond254", padding + "ABCDEFGH", OwnWindow::Name::NetWmName, OwnWindow::Pid::Own, "ABCDE", false},
        // Counted in UTF-16 code units, not bytes: 250 Cyrillic letters are 500 bytes.
        TitleCase{"CyrillicWithin254", QString(250, QChar(0x416)).toUtf8() + "ABCDEFGH", OwnWindow::Name::NetWmName,
                  OwnWindow::Pid::Own, "ABCD", true},
        TitleCase{"Utf8Title", QString::fromUtf8("Невозможно соединиться с сервером!").toUtf8(),
                  OwnWindow::Name::NetWmName, OwnWindow::Pid::Own, QString::fromUtf8("соединиться"), true},
        TitleCase{"WmNameOnly", "ZAV Updator", OwnWindow::Name::WmNameOnly, OwnWindow::Pid::Own, "ZAV Updator", true},
        TitleCase{"NoPid", "ZAV Updator", OwnWindow::Name::NetWmName, OwnWindow::Pid::Missing, "ZAV Updator", false}),
    NamedRows());

// Whatever the desktop reports as focused (XWayland and bare X servers publish no active window,
// a Wayland desktop publishes None while one of its own windows has focus), the search walks every
// top-level window: otherwise the programs could not find each other there and no update would install.
enum class ActiveWindow { NotPublished, NoWindow, AnotherWindow };

struct FocusCase
{
    const char *name;
    ActiveWindow active;
};

void PrintTo(const FocusCase &c, std::ostream *os)
{
    *os << c.name;
}

class FocusCases : public ::testing::TestWithParam<FocusCase>
{
};

TEST_P(FocusCases, TheDesktopsFocusDoesNotHideTheOtherProgramsWindow)
{
    XvfbServer x;
    ASSERT_TRUE(x.isRunning());
    // Has no pid and another title, so it can be the active window without being a match itself.
    OwnWindow stranger("a window of nobody's", OwnWindow::Name::NetWmName, OwnWindow::Pid::Missing);
    OwnWindow updater("ZAV Updator");
    // An id of 0 would make the final comparison hold even if the search found nothing.
    ASSERT_NE(updater.id(), 0u);

    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    if (GetParam().active == ActiveWindow::NotPublished) {
        XDeleteProperty(display, DefaultRootWindow(display), active);
    } else {
        // 0 is None, meaning that no window is active. The value is a long because Xlib expects
        // that for format 32.
        const long value = GetParam().active == ActiveWindow::NoWindow ? 0 : long(stranger.id());
        XChangeProperty(display, DefaultRootWindow(display), active, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&value), 1);
    }
    // The root window's property must have reached the server before the search starts on its own
    // connection.
    XSync(display, False);
    XCloseDisplay(display);

    X11Desktop desktop;
    EXPECT_EQ(desktop.findWindowByTitle("ZAV Updator"), updater.id());
}

INSTANTIATE_TEST_SUITE_P(ActiveWindows, FocusCases,
                         ::testing::Values(FocusCase{"not published", ActiveWindow::NotPublished},
                                           FocusCase{"no window", ActiveWindow::NoWindow},
                                           FocusCase{"another window", ActiveWindow::AnotherWindow}),
                         NamedRows());

TEST(X11Desktop, WithoutADisplayNothingIsFound)
{
    const QByteArray saved = qgetenv("DISPLAY");
    // Applies to the whole process, so the value is put back at the end for tests that run later.
    qunsetenv("DISPLAY");
    {
        // The inner scope ends the object's life while DISPLAY is still unset, so its destructor
        // runs without a display too.
        X11Desktop desktop;
        EXPECT_EQ(desktop.findWindowByTitle("ZAV Launcher"), 0u);
        // There is no result to check: the call only has to return when there is no server to send
        // to.
        desktop.postQuitRequest(12345);
    }
    if (!saved.isEmpty())
        qputenv("DISPLAY", saved);
}

namespace {
// Xlib's error handler is a plain function without a context argument, so the count has to be
// global.
int g_ownHandlerCalls = 0;
int ownHandler(Display *, XErrorEvent *)
{
    ++g_ownHandlerCalls;
    return 0;
}
} // namespace

TEST(X11Desktop, WindowsVanishingMidWalkDoNotEndTheProgram)
{
    XvfbServer x;
    ASSERT_TRUE(x.isRunning());
    OwnWindow target("ZAV Updator");
    // The handler is process-wide, and Xlib's default one ends the program on an error. This one
    // counts instead, so an error that escapes the search shows up in the count.
    const XErrorHandler before = XSetErrorHandler(ownHandler);

    // Another client creates and destroys titled windows as fast as it can while we walk.
    std::atomic<bool> stop{false};
    // Works over its own connection. The windows carry a title and this process's pid, so they
    // look like candidates and are not passed over for a missing property.
    std::thread churn([&] {
        Display *display = XOpenDisplay(nullptr);
        const Atom pid = XInternAtom(display, "_NET_WM_PID", False);
        const long value = getpid();
        while (!stop) {
            Window windows[40];
            for (Window &w : windows) {
                w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
                XStoreName(display, w, "ZAV churn");
                XChangeProperty(display, w, pid, XA_CARDINAL, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(&value), 1);
            }
            // Flushing after creation and again after destruction sends each stage to the server,
            // so the 40 windows exist for a moment and then vanish, possibly between two requests
            // of the walk.
            XFlush(display);
            for (Window w : windows)
                XDestroyWindow(display, w);
            XFlush(display);
        }
        XCloseDisplay(display);
    });

    X11Desktop desktop;
    int found = 0;
    for (int i = 0; i < 100; ++i) {
        if (desktop.findWindowByTitle("ZAV Updator") == target.id())
            ++found;
        // Nothing matches this title, so no hit can cut the walk short and it meets as many
        // vanishing windows as possible.
        desktop.findWindowByTitle("no such title");
    }
    // Has to come before the join, since the thread loops until it sees the flag.
    stop = true;
    churn.join();

    EXPECT_EQ(found, 100);
    // Our walk's errors went to its own handler, and the caller's handler is back in place.
    EXPECT_EQ(XSetErrorHandler(before), ownHandler);
    EXPECT_EQ(g_ownHandlerCalls, 0);
}
