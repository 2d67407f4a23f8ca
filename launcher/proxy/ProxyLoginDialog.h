#pragma once

#include "net/ProxyVariables.h"

#include <QDialog>

#include <optional>

class QLineEdit;

// The small dialog that asks for a proxy's user name and password, naming the proxy's host. Its
// texts are Russian like the program's other texts. What is typed stays in memory only.
class ProxyLoginDialog : public QDialog
{
public:
    static const QString title;

    ProxyLoginDialog(const QString &proxyHost, QWidget *parent);

    // Shows the dialog modally; the login when the user confirmed one, nothing after a cancel or when
    // the program is told to end meanwhile.
    static std::optional<ProxyLogin> ask(const QString &proxyHost, QWidget *parent);

private:
    QLineEdit *m_user;
    QLineEdit *m_password;
};
