/*
 * Counts failed X requests in one process-wide counter, with an XSync at each boundary because
 * errors arrive late.
 */
#include "desktop/X11ErrorTrap.h"

#include <X11/Xlib.h>

namespace {
int g_errors = 0;

int countError(Display *, XErrorEvent *)
{
    ++g_errors;
    return 0;
}
} // namespace

X11ErrorTrap::X11ErrorTrap(Display *display) : m_display(display)
{
    // Errors of earlier requests still go to the previous handler, not into this count.
    XSync(m_display, False);
    g_errors = 0;
    m_previous = reinterpret_cast<int (*)(Display *, void *)>(XSetErrorHandler(countError));
}

X11ErrorTrap::~X11ErrorTrap()
{
    XSync(m_display, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previous));
}

bool X11ErrorTrap::requestFailed()
{
    XSync(m_display, False);
    const bool any = g_errors != 0;
    g_errors = 0;
    return any;
}
