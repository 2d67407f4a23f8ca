/*
 * Words the login dialog for a server, with or without a realm, and passes it to LoginDialog::ask.
 */
#include "signin/ServerLoginDialog.h"

#include "signin/LoginDialog.h"

namespace {
constexpr int longestRealm = 120;
}

const QString ServerLoginDialog::title = QStringLiteral("Вход на сервер");

QString ServerLoginDialog::text(const QString &serverName, const QString &realm)
{
    // Folds line breaks and runs of spaces into single spaces; a realm of only spaces counts as
    // none.
    const QString shownRealm = realm.simplified();
    if (shownRealm.isEmpty())
        return QStringLiteral("Сервер %1 запрашивает имя пользователя и пароль.").arg(serverName);
    // A realm of 120 characters is shown whole; one of 121 becomes its first 120 and an ellipsis.
    const QString cut = shownRealm.size() > longestRealm ? shownRealm.left(longestRealm) + QChar(0x2026) : shownRealm;
    return QStringLiteral("Сервер %1 запрашивает имя пользователя и пароль для «%2».").arg(serverName, cut);
}

std::optional<ProxyLogin> ServerLoginDialog::ask(const QString &serverName, const QString &realm, QWidget *parent)
{
    return LoginDialog::ask(title, text(serverName, realm), parent);
}
