/*
 * Reads a window property with one XGetWindowProperty call and copies its items out, so that
 * Xlib's buffer can be freed before read() returns.
 */
#include "desktop/X11Property.h"

// After Qt: Xlib defines macros (Bool, Status) that clash with Qt's headers.
#include <X11/Xlib.h>

X11Property X11Property::read(Display *display, unsigned long window, unsigned long name, unsigned long type,
                              long maxLongs)
{
    X11Property property;
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    const bool ok = XGetWindowProperty(display, window, name, 0, maxLongs, False, type, &actualType, &format, &items,
                                       &after, &data) == Success;
    // When the property has another type, the call still returns Success and reports that type
    // without items, so the types are compared too.
    if (ok && data && actualType != None && (type == AnyPropertyType || actualType == type)) {
        if (format == 8) {
            property.m_format = 8;
            property.m_bytes = QByteArray(reinterpret_cast<const char *>(data), int(items));
        } else if (format == 32) {
            // Xlib hands 32-bit items over as longs.
            property.m_format = 32;
            const long *values = reinterpret_cast<const long *>(data);
            property.m_longs.assign(values, values + items);
        } else if (format == 16) {
            // Only the format is kept: isEmpty() is false, yet bytes() and longs() both return
            // nothing.
            property.m_format = 16;
        }
    }
    if (data)
        XFree(data);
    return property;
}
