/*
 * Finds the desk's id or makes one: a kept id that is well formed is returned as it stands, and a
 * new one is returned only after PrivateFile has stored it.
 */
#include "rollout/DeskId.h"

#include "rollout/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sodium.h>

QString DeskId::folder(const QProcessEnvironment &env)
{
    QString base = env.value(QStringLiteral("XDG_STATE_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        QString home = env.value(QStringLiteral("HOME"));
        if (home.isEmpty())
            home = QDir::homePath();
        base = home + QStringLiteral("/.local/state");
    }
    return QDir::cleanPath(base + QStringLiteral("/zav")) + QLatin1Char('/');
}

bool DeskId::isWellFormed(const QString &id)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    return form.match(id).hasMatch();
}

QString DeskId::loadOrMake(const QString &folder, QString *error)
{
    const QString path = folder + fileName();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // 64 bytes are ample for 32 digits and the line end, which the trim takes off before the
        // form is checked.
        const QString kept = QString::fromLatin1(file.read(64)).trimmed();
        if (isWellFormed(kept))
            return kept;
    }
    unsigned char bytes[16];
    // sodium_init gives 1 when the library was already set up, so only a negative result is a
    // failure.
    if (::sodium_init() < 0) {
        if (error)
            *error = QStringLiteral("no random source");
        return {};
    }
    ::randombytes_buf(bytes, sizeof bytes);
    // Two hex digits per byte: 16 bytes give the 32 that isWellFormed asks for at the next start.
    const QString id = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
    // An id that cannot be kept would give the desk another bucket at each start.
    if (!PrivateFile::makeFolder(QDir::cleanPath(folder), error) || !PrivateFile::write(path, id.toLatin1() + '\n', error))
        return {};
    return id;
}
