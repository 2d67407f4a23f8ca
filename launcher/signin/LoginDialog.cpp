/*
 * Builds a modal form with a user name and a masked password, and returns what was typed if it was
 * confirmed. ask() keeps the dialog on the stack, so the fields are read before it and its child
 * widgets are destroyed.
 */
#include "signin/LoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginDialog::LoginDialog(const QString &title, const QString &text, QWidget *parent)
    : QDialog(parent), m_user(new QLineEdit(this)), m_password(new QLineEdit(this))
{
    setWindowTitle(title);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(text, this);
    // By default QLabel guesses the format, and a server's text with tags in it could be rendered
    // as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);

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

std::optional<ProxyLogin> LoginDialog::ask(const QString &title, const QString &text, QWidget *parent)
{
    // A hidden parent would keep the dialog from showing on its own.
    LoginDialog dialog(title, text, parent && parent->isVisible() ? parent : nullptr);
    // OK with an empty user name counts as a cancel, so a returned login has a user name. The
    // password may be empty.
    if (dialog.exec() != QDialog::Accepted || dialog.m_user->text().isEmpty())
        return std::nullopt;
    return ProxyLogin{dialog.m_user->text(), dialog.m_password->text()};
}
