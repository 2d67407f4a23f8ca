#include "download/PackageDownload.h"

#include "net/HttpClient.h"
#include "log/LogCategories.h"
#include "download/Minisign.h"
#include "download/SignedVersion.h"
#include "download/WrittenFileHasher.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
// Progress goes to the window at most this often.
constexpr qint64 progressIntervalMs = 100;

ResumeRule::Kept keptBeside(const QString &partialPath, const QString &recordPath)
{
    ResumeRule::Kept kept;
    const QFileInfo partial(partialPath);
    kept.partialExists = partial.exists();
    kept.partialBytes = partial.isFile() ? partial.size() : 0;
    QFile record(recordPath);
    kept.recordExists = record.exists();
    // A record is a few hundred bytes; anything much larger is not one of ours.
    if (record.open(QIODevice::ReadOnly))
        kept.record = PartialRecord::fromText(record.read(16 * 1024));
    return kept;
}

// Written in place, without a sync to disk: the sync held up the first body byte by tens of
// milliseconds, and buys nothing here. A record cut short by a crash is not a whole record and is
// dropped with its part, as is one that reaches the disk before the bytes it vouches for (the
// signature check over the whole file fails).
bool writeRecord(const QString &path, const PartialRecord &record)
{
    const QByteArray text = record.toText();
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size() && file.flush();
}

void removeKept(const QString &partialPath, const QString &recordPath)
{
    QFile::remove(recordPath);
    QFile::remove(partialPath);
}

} // namespace

PackageDownload::PackageDownload(Scheduler &scheduler, HttpClient &client, QByteArray trustedKey)
    : m_client(client), m_trustedKey(std::move(trustedKey)), m_job(scheduler)
{
}

QString PackageDownload::partialPath(const QString &targetPath)
{
    return targetPath + QStringLiteral(".part");
}

QString PackageDownload::recordPath(const QString &targetPath)
{
    return targetPath + QStringLiteral(".part.info");
}

void PackageDownload::fetch(const QString &url, const QString &signature, const QString &version,
                            const QString &targetPath, Done done, Progress progress)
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
        const bool verified = fetchHere(url, signature, version, targetPath, &cancelled, throttled);
        return std::function<void()>([done, verified, refusal = m_refusal] { done(verified, refusal); });
    });
}

bool PackageDownload::fetchHere(const QString &url, const QString &signature, const QString &version,
                                const QString &targetPath, const HttpClient::CancelFlag *cancelled,
                                const Progress &progress)
{
    m_lastError.clear();
    m_refusal.clear();
    const auto signatureFile =
        QByteArray::fromBase64Encoding(signature.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray address = url.toUtf8();
    const QString partial = partialPath(targetPath);
    const QString record = recordPath(targetPath);

    ResumeRule::Plan plan = ResumeRule::plan(address, keptBeside(partial, record));
    if (plan.removeKept)
        removeKept(partial, record);
    for (;;) {
        Minisign verifier(m_trustedKey, signatureFile ? signatureFile.decoded : QByteArray());
        const Outcome outcome = transfer(address, plan, targetPath, verifier, cancelled, progress);
        if (outcome == Outcome::AskWhole && plan.continuing) {
            // The kept bytes belong to another file than the server has now: start over, once.
            removeKept(partial, record);
            plan = ResumeRule::whole();
            continue;
        }
        if (outcome == Outcome::AskWhole)
            return fail(QStringLiteral("download failed: the server sent a part where the whole package was asked for"));
        if (outcome == Outcome::Failed)
            return false;

        const Minisign::Result verdict = verifier.verify();
        if (verdict != Minisign::Result::Valid) {
            // Not the signed package: nothing of it is worth continuing.
            removeKept(partial, record);
            return fail(QStringLiteral("refused: %1").arg(verifier.describe(verdict)));
        }
        const SignedVersion::Result signedFor = SignedVersion::check(verifier.trustedComment(), version);
        if (!signedFor.accepted()) {
            removeKept(partial, record);
            if (signedFor.verdict == SignedVersion::Verdict::Differs)
                return fail(QStringLiteral("refused: the package is signed as version %1, the manifest offers %2")
                                .arg(signedFor.signedVersion, version),
                            QStringLiteral("Ошибка: пакет подписан как версия %1, а не %2")
                                .arg(signedFor.signedVersion, version));
            return fail(QStringLiteral("refused: the signed comment names its version in a wrong form: \"%1\"")
                            .arg(QString::fromUtf8(verifier.trustedComment())),
                        QStringLiteral("Ошибка: подпись пакета неверно называет его версию"));
        }
        qCInfo(logDownload).noquote() << "the package verified:" << verifier.describe(verdict) << "as version"
                                      << (signedFor.signedVersion.isEmpty() ? QStringLiteral("(not named)")
                                                                             : signedFor.signedVersion);
        // rename() replaces the target in one step: the old package stays whole until the new one is.
        if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(targetPath).constData()) != 0) {
            const QString why = QString::fromLocal8Bit(strerror(errno));
            removeKept(partial, record);
            return fail(QStringLiteral("cannot replace %1: %2").arg(targetPath, why));
        }
        QFile::remove(record);
        return true;
    }
}

PackageDownload::Outcome PackageDownload::transfer(const QByteArray &url, const ResumeRule::Plan &plan,
                                                   const QString &targetPath, Minisign &verifier,
                                                   const HttpClient::CancelFlag *cancelled, const Progress &progress)
{
    const QString partial = partialPath(targetPath);
    const QString record = recordPath(targetPath);
    QFile file(partial);
    std::unique_ptr<WrittenFileHasher> hasher;
    bool recorded = plan.continuing; // the bytes in the partial file have a record that vouches for them
    bool askWhole = false;
    qint64 offset = 0;
    qint64 inFile = 0;
    QString headError;
    QString writeError;

    HttpClient::Request request;
    request.url = url;
    request.headers = plan.requestHeaders();
    request.cancelled = cancelled;
    request.headCheck = [&](const HttpResponse &head) {
        const QByteArray etag = head.header("etag");
        const QByteArray lastModified = head.header("last-modified");
        switch (ResumeRule::onAnswer(plan, head.status, head.header("content-range"), etag, lastModified)) {
        case ResumeRule::Take::Refuse:
            headError = QStringLiteral("HTTP %1 is not an answer with the package").arg(head.status);
            return false;
        case ResumeRule::Take::AskWhole:
            askWhole = true;
            return false;
        case ResumeRule::Take::WholeBody:
            // The old record goes first: were we killed in between, no record may vouch for new bytes.
            QFile::remove(record);
            recorded = false;
            // Read as well as written: the hash reads the bytes back from the same file.
            if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered)) {
                headError = QStringLiteral("cannot write %1: %2").arg(partial, file.errorString());
                return false;
            }
            if (const auto answer = PartialRecord::forAnswer(url, head.header("content-length"), etag, lastModified))
                recorded = writeRecord(record, *answer);
            break;
        case ResumeRule::Take::Append:
            if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered) || file.size() < plan.offset ||
                !file.seek(plan.offset)) {
                askWhole = true;
                return false;
            }
            offset = plan.offset;
            break;
        }
        inFile = offset;
        // The kept bytes, if any, are hashed first, on the hashing thread.
        hasher = std::make_unique<WrittenFileHasher>(file.handle(), offset, [&](const char *data, size_t size) {
            verifier.addData(data, size);
        });
        return true;
    };
    // Written here as it arrives, as any download writes; the hash reads it back beside us.
    request.sink = [&](const char *data, size_t size) {
        if (file.write(data, qint64(size)) != qint64(size)) {
            writeError = file.errorString();
            return false;
        }
        inFile += qint64(size);
        hasher->written(inFile);
        return true;
    };
    if (progress) {
        request.progress = [&](qint64 received, qint64 total) {
            progress(offset + received, total > 0 ? offset + total : 0);
        };
    }

    const HttpResponse response = m_client.get(request);
    bool received = response.ok;
    if (hasher) {
        if (received)
            received = hasher->finish(cancelled);
        if (writeError.isEmpty())
            writeError = hasher->error();
        hasher.reset();
    }
    // No sync to disk: it would add the disk's whole write time (seconds for a large package) to
    // every download, and nothing needs it. The installer reads the package right away, from the
    // same page cache; an install cut short by a crash is rolled back and the offer comes again, and
    // a kept part torn by a crash fails the signature check over the whole file and is dropped.
    file.close();

    if (askWhole || (!response.ok && ResumeRule::askWholeAfterFailure(plan, response.status)))
        return Outcome::AskWhole;
    if (!writeError.isEmpty()) {
        removeKept(partial, record);
        fail(QStringLiteral("cannot write %1: %2").arg(partial, writeError));
        return Outcome::Failed;
    }
    if (!received) {
        // Bytes that no record vouches for can never be continued.
        if (!recorded)
            removeKept(partial, record);
        QString why = headError.isEmpty() ? response.error : headError;
        if (why.isEmpty())
            why = QStringLiteral("cancelled");
        fail(QStringLiteral("download failed: %1").arg(why));
        return Outcome::Failed;
    }
    return Outcome::Received;
}

bool PackageDownload::fail(const QString &why, const QString &refusal)
{
    m_lastError = why;
    m_refusal = refusal;
    qCWarning(logDownload).noquote() << why;
    return false;
}
