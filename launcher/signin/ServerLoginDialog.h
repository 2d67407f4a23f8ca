#pragma once

#include "net/ProxyVariables.h"

#include <QString>

#include <optional>

class QWidget;

// The login dialog as a server asks it, naming the server and the realm it gave.
class ServerLoginDialog
{
public:
    static const QString title;

    // The realm is the server's own text: cut when long, so it cannot push the fields off the screen.
    static QString text(const QString &serverName, const QString &realm);
    // The login when the user confirmed one, nothing after a cancel (see LoginDialog::ask).
    static std::optional<ProxyLogin> ask(const QString &serverName, const QString &realm, QWidget *parent);
};
