#pragma once

typedef struct _XDisplay Display;

// While it lives, a failed request on any Xlib connection of this process is counted instead of
// ending the program, which Xlib's default handler does (Qt replaces that handler only on its own
// xcb platform). Main thread only: the handler is process-wide.
class X11ErrorTrap
{
public:
    explicit X11ErrorTrap(Display *display);
    ~X11ErrorTrap();

    X11ErrorTrap(const X11ErrorTrap &) = delete;
    X11ErrorTrap &operator=(const X11ErrorTrap &) = delete;

    // Whether a request failed since the trap was set or this was last asked; waits for the server.
    bool requestFailed();

private:
    Display *m_display;
    int (*m_previous)(Display *, void *);
};
