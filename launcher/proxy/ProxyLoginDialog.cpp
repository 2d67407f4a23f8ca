/*
 * Words the shared login dialog for a proxy: a fixed title and a text naming the host, both handed
 * to LoginDialog::ask.
 */
#include "proxy/ProxyLoginDialog.h"

#include "signin/LoginDialog.h"

const QString ProxyLoginDialog::title = QStringLiteral("Вход на прокси-сервер");

QString ProxyLoginDialog::text(const QString &proxyHost)
{
    return QStringLiteral("Прокси-сервер %1 запрашивает имя пользователя и пароль.").arg(proxyHost);
}

std::optional<ProxyLogin> ProxyLoginDialog::ask(const QString &proxyHost, QWidget *parent)
{
    return LoginDialog::ask(title, text(proxyHost), parent);
}
