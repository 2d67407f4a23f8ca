/*
 * Keeps failure events in a queue file and posts them from a worker. report() stores an event and
 * starts a send; while one is running, the event waits in m_unkept and m_sendAgain asks for
 * another round. The worker posts the file's events first, then those handed over from memory, and
 * updates the file itself. The function it returns logs the result and leads to onSendingDone,
 * which starts the next round or releases the callbacks that whenSettled collected.
 */
#include "rollout/FailureReport.h"

#include "log/LogCategories.h"
#include "rollout/ReportQueue.h"
#include "rollout/SeenFailures.h"

#include <QDateTime>

#include <utility>

namespace {
HttpClientOptions reportClientOptions()
{
    HttpClientOptions options;
    options.redirects = HttpClientOptions::Redirects::Refuse;
    options.statusCheck = HttpClientOptions::StatusCheck::Require2xx;
    // A report is a few hundred bytes: an address that does not answer soon is tried at the next start.
    options.connectTimeoutMs = 10000;
    options.idleTimeoutMs = 10000;
    options.maxBodyBytes = 64 * 1024;
    return options;
}

// Posts the events in order until one is not taken. Runs on the worker.
int postInOrder(HttpClient &http, const QByteArray &url, const QList<QByteArray> &events,
                const BackgroundJob::CancelFlag &cancelled, QString *error)
{
    // Posting stops at the first failure, so this count describes a run from the front of the
    // list: that is what lets the caller drop the taken events by number alone.
    int taken = 0;
    for (const QByteArray &event : events) {
        HttpClient::Request request;
        request.url = url;
        request.headers = {QByteArrayLiteral("Content-Type: application/json")};
        request.postBody = event;
        request.cancelled = &cancelled;
        const HttpResponse response = http.get(request);
        if (!response.ok) {
            *error = response.error;
            break;
        }
        ++taken;
    }
    return taken;
}
} // namespace

FailureReport::FailureReport(Scheduler &scheduler, QString url, QString stateFolder, QString deskId,
                             QString programFolder)
    : m_url(std::move(url)),
      m_queuePath(stateFolder + ReportQueue::fileName()),
      m_deskId(std::move(deskId)),
      m_programFolder(std::move(programFolder)),
      m_seenPath(stateFolder + SeenFailures::fileName()),
      m_http(reportClientOptions()),
      m_settleLimit(scheduler, settleLimitMs, [this] { settle(); }),
      m_sending(std::make_unique<BackgroundJob>(scheduler))
{
}

FailureReport::~FailureReport()
{
    // The worker ends first (it keeps what it could not send): the file is then this thread's.
    m_sending.reset();
    // What is left here came during the last send or could not be written. startSending empties
    // the list when it hands events to the worker, so those are not stored a second time.
    for (const QByteArray &event : std::as_const(m_unkept)) {
        QString error;
        if (!ReportQueue(m_queuePath).add(event, &error))
            qCWarning(logReport).noquote() << "a report is lost:" << error;
    }
}

void FailureReport::sendKept()
{
    // A send on its way takes the whole queue already.
    if (m_url.isEmpty() || m_sending->isRunning() || ReportQueue(m_queuePath).events().isEmpty())
        return;
    qCInfo(logReport) << "sending the failure reports kept from earlier runs";
    startSending();
}

// The failed version was already replaced when this runs, so the installed one is reported as
// "from" and the failed one as "to", just as if the updater had watched the rollback.
void FailureReport::reportUnseenRollback(const QString &installedVersion, const QString &failedVersion)
{
    if (m_url.isEmpty() || failedVersion.isEmpty() || m_programFolder.isEmpty() ||
        SeenFailures(m_seenPath).contains(m_programFolder, failedVersion))
        return;
    qCInfo(logReport).noquote() << "version" << failedVersion << "was rolled back while no updater watched";
    report(FailureEvent::Outcome::RolledBack, FailureEvent::Reason::RolledBackAtLauncherStart, installedVersion,
           failedVersion);
}

void FailureReport::report(FailureEvent::Outcome outcome, FailureEvent::Reason reason, const QString &from,
                           const QString &to)
{
    if (m_url.isEmpty()) {
        qCInfo(logReport) << "no [report] url in the policy: the failure is not reported";
        return;
    }
    const QByteArray event =
        FailureEvent(m_deskId, from, to, outcome, reason, QDateTime::currentDateTimeUtc()).toJson();
    qCInfo(logReport).noquote() << "reporting" << event;
    // Once per folder and version: a later updater must not report this rollback again.
    if (!m_programFolder.isEmpty()) {
        // A failure to write this note is only logged: the event still goes out, and a later start
        // may then report the same rollback again.
        QString seenError;
        if (!SeenFailures(m_seenPath).add(m_programFolder, to, &seenError))
            qCWarning(logReport).noquote() << "cannot note the report as made:" << seenError;
    }
    // The file is touched by one side at a time: while a send is on its way, the worker has it.
    if (m_sending->isRunning()) {
        // Memory holds the event until onSendingDone sees the flag and starts another send, which
        // takes the list along.
        m_unkept << event;
        m_sendAgain = true;
        return;
    }
    QString error;
    if (!ReportQueue(m_queuePath).add(event, &error)) {
        qCWarning(logReport).noquote() << "the report cannot be kept for a later try:" << error;
        // An event the file refused still gets its chance: startSending passes it to the worker,
        // which posts it and, if that fails, tries the file once more.
        m_unkept << event;
    }
    startSending();
}

// Callers make sure that no send is running. The address, path and events are copied for the
// worker, so report() can go on filling m_unkept meanwhile; the client is shared by reference
// because only the worker uses it.
void FailureReport::startSending()
{
    const QByteArray url = m_url.toUtf8();
    const QString queuePath = m_queuePath;
    const QList<QByteArray> unkept = std::exchange(m_unkept, {});
    HttpClient &http = m_http;
    m_sending->start([url, queuePath, unkept, &http, this](const BackgroundJob::CancelFlag &cancelled) {
        ReportQueue queue(queuePath);
        QString error;
        const QList<QByteArray> kept = queue.events();
        const int taken = postInOrder(http, url, kept, cancelled, &error);
        int takenFromMemory = 0;
        // Events from memory are newer than the file's, so they wait until all of those are taken.
        // With 3 in the file, 2 in memory and 2 posts taken, the file drops 2, both from memory
        // are added, and 3 are left.
        if (taken == kept.size())
            takenFromMemory = postInOrder(http, url, unkept, cancelled, &error);
        // Here rather than on the main thread: a send cut short by the program's end still keeps them.
        QString storeError;
        // The file changes only after the posts: an event whose post was cut short is still in it.
        // If the drop fails, taken events stay there too and are posted again later.
        if (taken > 0 && !queue.dropOldest(taken, &storeError))
            error = storeError;
        for (const QByteArray &event : unkept.mid(takenFromMemory)) {
            if (!queue.add(event, &storeError))
                error = QStringLiteral("a report is lost: ") + storeError;
        }
        const int left = int(kept.size() + unkept.size()) - taken - takenFromMemory;
        const int sent = taken + takenFromMemory;
        // The worker only builds this function; the counts and the error are copied into it
        // because the worker's own variables are gone when it runs.
        return std::function<void()>([this, sent, left, error] {
            if (left == 0)
                qCInfo(logReport) << "the report address took" << sent << "event(s)";
            else
                qCWarning(logReport).noquote() << "the report address took" << sent << "event(s);" << left
                                               << "kept for the next start:" << error;
            onSendingDone();
        });
    });
}

void FailureReport::onSendingDone()
{
    // The flag is cleared before the new send, so a later event can set it again. Waiting
    // callbacks stay in the list until a round ends with nothing more to send, or the time limit
    // releases them.
    if (m_sendAgain) {
        m_sendAgain = false;
        startSending();
        return;
    }
    settle();
}

// With no send running, done is called before this returns. Otherwise it waits for the sending to
// end or for settleLimitMs, whichever comes first.
void FailureReport::whenSettled(std::function<void()> done)
{
    if (!m_sending->isRunning()) {
        done();
        return;
    }
    m_settled.push_back(std::move(done));
    m_settleLimit.setEnabled(true);
}

// Reached from the timer and from onSendingDone. The timer is stopped and the list emptied before
// any callback runs, so none is called twice and a callback may safely register another.
void FailureReport::settle()
{
    m_settleLimit.setEnabled(false);
    for (auto &done : std::exchange(m_settled, {}))
        done();
}
