#include "PackageDownload.h"

#include "HttpClient.h"
#include "Minisign.h"

#include <QElapsedTimer>
#include <QSaveFile>

namespace {
// Progress goes to the window at most this often.
constexpr qint64 progressIntervalMs = 100;
} // namespace

PackageDownload::PackageDownload(Scheduler &scheduler, HttpClient &client, QByteArray trustedKey)
    : m_client(client), m_trustedKey(std::move(trustedKey)), m_job(scheduler)
{
}

void PackageDownload::fetch(const QString &url, const QString &signature, const QString &targetPath, Done done,
                            Progress progress)
{
    m_job.start([=](const BackgroundJob::CancelFlag &cancelled, const BackgroundJob::Post &post) {
        QElapsedTimer sinceReport;
        sinceReport.start();
        bool first = true;
        const Progress throttled = [&](qint64 received, qint64 total) {
            if (!progress || (!first && sinceReport.elapsed() < progressIntervalMs))
                return;
            first = false;
            sinceReport.restart();
            post([progress, received, total] { progress(received, total); });
        };
        const bool verified = fetchHere(url, signature, targetPath, &cancelled, throttled);
        return std::function<void()>([done, verified] { done(verified); });
    });
}

bool PackageDownload::fetchHere(const QString &url, const QString &signature, const QString &targetPath,
                                const HttpClient::CancelFlag *cancelled, const Progress &progress)
{
    m_lastError.clear();
    const auto signatureFile =
        QByteArray::fromBase64Encoding(signature.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    Minisign verifier(m_trustedKey, signatureFile ? signatureFile.decoded : QByteArray());

    QSaveFile file(targetPath);
    // Never write the target in place: a failed download must leave the old package as it was.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write beside %1: %2").arg(targetPath, file.errorString()));

    const HttpResponse response = m_client.get(
        url.toUtf8(),
        [&](const char *data, size_t size) {
            verifier.addData(data, size);
            return file.write(data, qint64(size)) == qint64(size);
        },
        cancelled, progress);
    if (!response.ok) {
        file.cancelWriting();
        return fail(QStringLiteral("download failed: %1").arg(response.error));
    }
    const Minisign::Result verdict = verifier.verify();
    if (verdict != Minisign::Result::Valid) {
        file.cancelWriting();
        return fail(QStringLiteral("verification failed (%1)").arg(int(verdict)));
    }
    if (!file.commit())
        return fail(QStringLiteral("cannot replace %1: %2").arg(targetPath, file.errorString()));
    return true;
}

bool PackageDownload::fail(const QString &why)
{
    m_lastError = why;
    return false;
}
