#pragma once

#include "net/ProxyVariables.h"

#include <QString>

#include <optional>

class QWidget;

// The login dialog as a proxy asks it, naming the proxy's host.
class ProxyLoginDialog
{
public:
    static const QString title;

    static QString text(const QString &proxyHost);
    // The login when the user confirmed one, nothing after a cancel (see LoginDialog::ask).
    static std::optional<ProxyLogin> ask(const QString &proxyHost, QWidget *parent);
};
