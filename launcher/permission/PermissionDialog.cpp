/*
 * Puts one yes-or-no question about a host and a kind of access, and gives the answer as QDialog's
 * result: Accepted through the allowing button, Rejected through the other one or by closing the
 * window. The caller opens the dialog and reads the result from finished().
 */
#include "permission/PermissionDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QString PermissionDialog::title = QStringLiteral("Запрос разрешения");

namespace {
// The nouns are in the dative to follow "к" in question(): Camera gives "доступ к камере".
QString accessText(PermissionRule::Access access)
{
    using Access = PermissionRule::Access;
    switch (access) {
    case Access::Camera: return QStringLiteral("камере");
    case Access::Microphone: return QStringLiteral("микрофону");
    case Access::CameraAndMicrophone: return QStringLiteral("камере и микрофону");
    case Access::ScreenSharing: return QStringLiteral("изображению экрана");
    case Access::Location: return QStringLiteral("местоположению");
    case Access::Notifications: return QStringLiteral("уведомлениям");
    case Access::Clipboard: return QStringLiteral("буферу обмена");
    case Access::Other: break;
    }
    return QStringLiteral("возможностям компьютера");
}
} // namespace

QString PermissionDialog::question(const QString &host, PermissionRule::Access access)
{
    // Both values go in through one arg() call, so a percent sign in the host is not taken for a
    // placeholder.
    return QStringLiteral("Сайт %1 запрашивает доступ к %2. Разрешить?").arg(host, accessText(access));
}

PermissionDialog::PermissionDialog(const QString &host, PermissionRule::Access access, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setMinimumWidth(360);
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(question(host, access), this);
    // By default a label guesses the format, and markup in the text would be rendered.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Разрешить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Запретить"));
    // Refusing is what a stray Enter does.
    buttons->button(QDialogButtonBox::Cancel)->setDefault(true);
    // Focus matters as well as the default mark: a focused push button in a dialog takes Enter
    // itself.
    buttons->button(QDialogButtonBox::Cancel)->setFocus();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
