#include "config/CaBundle.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <mutex>

namespace {
// Parsed with the TLS library directly: this runs before the application object exists, where
// Qt's certificate classes cannot yet load their TLS back end.
bool holdsPemCertificate(const QByteArray &pem)
{
    BIO *in = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    if (!in)
        return false;
    X509 *certificate = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    const bool found = certificate != nullptr;
    X509_free(certificate);
    BIO_free(in);
    return found;
}
} // namespace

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
    if (!holdsPemCertificate(pem)) {
        *error = QStringLiteral("\"%1\" holds no PEM certificate").arg(file);
        return {};
    }
    return pem;
}

QByteArray CaBundle::withSystemAuthorities(const QString &file, QString *error)
{
    // Every HTTP client needs this text; reading, checking and joining some 200 KB of files again for
    // each one is wasted time and memory. A changed file is read again.
    struct Cached
    {
        QString file;
        qint64 size = -1;
        QDateTime modified;
        QByteArray combined;
    };
    static std::mutex mutex;
    static Cached cached;

    const QFileInfo info(file);
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!cached.combined.isEmpty() && cached.file == file && cached.size == size && cached.modified == modified)
            return cached.combined;
    }
    const QByteArray extra = readPem(file, error);
    if (extra.isEmpty())
        return {};
    QByteArray combined;
    QFile system(QString::fromLatin1(systemBundlePath));
    if (system.open(QIODevice::ReadOnly))
        combined = system.readAll() + '\n';
    combined += extra;
    const std::lock_guard<std::mutex> lock(mutex);
    cached = Cached{file, size, modified, combined};
    return combined;
}
