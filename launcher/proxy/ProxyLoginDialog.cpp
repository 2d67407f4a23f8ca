#include "proxy/ProxyLoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

const QString ProxyLoginDialog::title = QStringLiteral("Вход на прокси-сервер");

ProxyLoginDialog::ProxyLoginDialog(const QString &proxyHost, QWidget *parent)
    : QDialog(parent), m_user(new QLineEdit(this)), m_password(new QLineEdit(this))
{
    setWindowTitle(title);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("Прокси-сервер %1 запрашивает имя пользователя и пароль.").arg(proxyHost), this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);

    m_password->setEchoMode(QLineEdit::Password);
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Имя пользователя:"), m_user);
    fields->addRow(QStringLiteral("Пароль:"), m_password);
    layout->addLayout(fields);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Войти"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_user->setFocus();
}

std::optional<ProxyLogin> ProxyLoginDialog::ask(const QString &proxyHost, QWidget *parent)
{
    // A hidden parent would keep the dialog from showing on its own.
    ProxyLoginDialog dialog(proxyHost, parent && parent->isVisible() ? parent : nullptr);
    if (dialog.exec() != QDialog::Accepted || dialog.m_user->text().isEmpty())
        return std::nullopt;
    return ProxyLogin{dialog.m_user->text(), dialog.m_password->text()};
}
