/*
 * Runs Xvfb and, on request, openbox as child processes, and points DISPLAY at the new server. The
 * constructor learns the display number through a pipe, and only once it has one does it set
 * m_display and replace DISPLAY. With openbox it then waits in two stages, first for the published
 * hints and then for a probe window to be taken in. The destructor stops the window manager before
 * the server it is a client of, then restores DISPLAY.
 */
#include "XvfbServer.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {
// Gives 0 when the program could not be started, which stopProcess takes as nothing to stop.
pid_t spawn(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return 0;
    return pid;
}

void stopProcess(pid_t pid)
{
    // kill with 0 would signal this process's whole group, so the guard must stay ahead of it.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Allows about 2 seconds for a normal exit; the waitpid that sees the exit also reaps the
    // child.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool wmRunning(Display *display)
{
    // True asks for existing atoms only, so None means that no client has named them on this
    // server yet.
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    Atom workarea = XInternAtom(display, "_NET_WORKAREA", True);
    if (check == None || workarea == None)
        return false;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    // A work area is four numbers (x, y, width, height), so fewer than four items means it is not
    // published yet.
    const bool ok = XGetWindowProperty(display, DefaultRootWindow(display), workarea, 0, 4, False, AnyPropertyType,
                                       &type, &format, &items, &after, &data) == Success &&
                    items >= 4;
    if (data)
        XFree(data);
    return ok;
}

// openbox publishes its hints a moment before it takes windows in, and a window mapped in between
// can stay unmapped for good. Ready is when it has framed a window of ours.
bool wmTakesWindowsIn(Display *display)
{
    // A window manager puts WM_STATE on the windows it manages, so finding it on the probe shows
    // that the probe was taken in.
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display, probe);
    XSync(display, False);
    bool managed = false;
    // Gives up after about half a second; the caller then tries again with a new probe, since this
    // one may stay unmapped.
    for (int i = 0; i < 25 && !managed; ++i) {
        usleep(20000);
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char *data = nullptr;
        managed = XGetWindowProperty(display, probe, wmState, 0, 2, False, AnyPropertyType, &type, &format, &items,
                                     &after, &data) == Success &&
                  items > 0;
        if (data)
            XFree(data);
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    return managed;
}
} // namespace

XvfbServer::XvfbServer(WindowManager wm, int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -displayfd lets the server pick a free display and tell us which.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // The child inherits the pipe's write end under the same number, so fds[1] is valid as its
    // argument.
    std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                  "-nolisten", "tcp", "-noreset"};
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&m_xvfb, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
        m_xvfb = 0;
    posix_spawn_file_actions_destroy(&actions);
    // Must follow the spawn, which passes this end on. With our copy closed, a server that exits
    // gives end of file instead of a full wait.
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    // The 15 seconds apply to each byte. "99" and a newline give number "99", so DISPLAY becomes
    // ":99".
    while (m_xvfb && poll(&pfd, 1, 15000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    // Covers a failed spawn, a server that exited and a timeout alike; m_display stays -1.
    if (number.empty()) {
        stopProcess(m_xvfb);
        m_xvfb = 0;
        return;
    }
    m_display = std::stoi(number);
    const char *previous = getenv("DISPLAY");
    m_hadDisplay = previous != nullptr;
    m_previousDisplay = QString::fromLocal8Bit(previous ? previous : "");
    setenv("DISPLAY", display().toLocal8Bit().constData(), 1);

    if (wm == WindowManager::Openbox) {
        m_wm = spawn({"openbox", "--sm-disable"});
        // Opens the display named by DISPLAY, so this must come after the setenv above.
        Display *x = XOpenDisplay(nullptr);
        for (int i = 0; x && i < 250 && !wmRunning(x); ++i)
            usleep(20000);
        bool takesWindowsIn = false;
        for (int i = 0; x && i < 10 && !takesWindowsIn; ++i)
            takesWindowsIn = wmTakesWindowsIn(x);
        if (x)
            XCloseDisplay(x);
    }
}

XvfbServer::~XvfbServer()
{
    stopProcess(m_wm);
    stopProcess(m_xvfb);
    if (m_display >= 0) {
        if (m_hadDisplay)
            setenv("DISPLAY", m_previousDisplay.toLocal8Bit().constData(), 1);
        else
            unsetenv("DISPLAY");
    }
}
