#pragma once

#include "net/ProxyVariables.h"

#include <QDialog>

#include <optional>

class QLineEdit;

// The small dialog that asks for a user name and password, with a title and a text that say who asks
// (a proxy, a server). Its texts are Russian like the program's other texts. What is typed stays in
// memory only.
class LoginDialog : public QDialog
{
public:
    // text is shown as plain text: it may carry what a server sent.
    LoginDialog(const QString &title, const QString &text, QWidget *parent);

    // Shows the dialog modally; the login when the user confirmed one, nothing after a cancel or when
    // the program is told to end meanwhile.
    static std::optional<ProxyLogin> ask(const QString &title, const QString &text, QWidget *parent);

private:
    QLineEdit *m_user;
    QLineEdit *m_password;
};
