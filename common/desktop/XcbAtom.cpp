/*
 * Interns an atom by sending the request and blocking until its reply or a failure comes.
 */
#include "desktop/XcbAtom.h"

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

std::uint32_t XcbAtom::intern(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    // xcb allocates the reply with malloc and leaves freeing it to the caller.
    std::free(reply);
    return atom;
}
