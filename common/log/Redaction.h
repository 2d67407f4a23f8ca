#pragma once

#include <QString>

// What may never reach a log: query strings and fragments of addresses (tokens, session ids), the user
// and password in an address (proxy credentials), cookies. The programs pass addresses through url()
// where they log them; the log handler passes every line through text() as well, so a line that
// slipped through still loses them.
class Redaction
{
public:
    // The address with its user information, query and fragment hidden:
    // "https://u:p@h:1/p?x#y" -> "https://…@h:1/p?…".
    static QString url(const QString &address);
    // Every address in the text as url() leaves it; the value of a cookie header or a cookie
    // parameter replaced.
    static QString text(const QString &line);
};
