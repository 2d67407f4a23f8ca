/*
 * Finds the PEM file that an environment variable names and hands out its bytes. An empty path
 * means nothing is configured and passes check(); otherwise check() tries readPem() and wraps its
 * error in a message for the user.
 */
#include "CaBundle.h"

#include <QFile>
#include <QSslCertificate>

QString CaBundle::path(const QProcessEnvironment &env)
{
    return env.value(QString::fromLatin1(variableName));
}

QString CaBundle::check(const QProcessEnvironment &env)
{
    const QString file = path(env);
    if (file.isEmpty())
        return {};
    QString error;
    if (readPem(file, &error).isEmpty())
        return QStringLiteral("%1: %2. Expected: the path of a readable PEM file of certificate authorities.")
            .arg(QString::fromLatin1(variableName), error);
    return {};
}

QByteArray CaBundle::readPem(const QString &file, QString *error)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read \"%1\" (%2)").arg(file, in.errorString());
        return {};
    }
    const QByteArray pem = in.readAll();
    // Parsing is only a test: one certificate is enough, and the raw bytes go back unchanged.
    if (QSslCertificate::fromData(pem, QSsl::Pem).isEmpty()) {
        *error = QStringLiteral("\"%1\" holds no PEM certificate").arg(file);
        return {};
    }
    return pem;
}
