#pragma once

#include <QByteArray>

#include <vector>

typedef struct _XDisplay Display;

// One property of an X11 window, read whole in one request (up to maxLongs 32-bit units). Empty when
// the window has no such property of that type (any type: AnyPropertyType), or the request failed.
class X11Property
{
public:
    static X11Property read(Display *display, unsigned long window, unsigned long name, unsigned long type,
                            long maxLongs = 1024);

    bool isEmpty() const { return m_format == 0; }
    // 8 for text, 32 for cardinals, atoms and windows; 0 when empty.
    int format() const { return m_format; }
    // The property's bytes, when it is a list of 8-bit items (text).
    QByteArray bytes() const { return m_format == 8 ? m_bytes : QByteArray(); }
    // The property's values, when it is a list of 32-bit items (cardinals, atoms, windows).
    std::vector<long> longs() const { return m_format == 32 ? m_longs : std::vector<long>(); }

private:
    int m_format = 0;
    QByteArray m_bytes;
    std::vector<long> m_longs;
};
