#pragma once

#include <cstdint>

typedef struct xcb_connection_t xcb_connection_t;

// Atoms on Qt's own xcb connection, for the native event filters that look for one.
class XcbAtom
{
public:
    // The atom named so, created when the server does not know it yet; 0 (XCB_ATOM_NONE) when the
    // server did not answer.
    static std::uint32_t intern(xcb_connection_t *connection, const char *name);
};
