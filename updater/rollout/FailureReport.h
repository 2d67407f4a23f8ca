#pragma once

#include "loop/BackgroundJob.h"
#include "loop/Timer.h"
#include "net/HttpClient.h"
#include "rollout/OutcomeReport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Scheduler;

// The report address of the administrator's policy ([report] url): each failure event is kept in the
// queue beside the desk id, then posted on a worker, oldest first; a 2xx answer takes an event off the
// queue, and the first that fails leaves it and the rest for the next start of the updater. Without
// an address nothing is kept or sent.
class FailureReport : public OutcomeReport
{
public:
    // How long a program that ends by itself waits for a report on its way.
    static constexpr int settleLimitMs = 15000;

    // url: empty for none. stateFolder: the desk id's (DeskId::folder()). deskId: empty when none could
    // be kept. programFolder: this updater's, to tell its rollbacks from another folder's.
    FailureReport(Scheduler &scheduler, QString url, QString stateFolder, QString deskId, QString programFolder = {});
    ~FailureReport() override;

    // Sends what earlier runs kept.
    void sendKept();
    // At the updater's start: a version the folder remembers as failed that no report was made for
    // was rolled back while no updater watched (by a launcher start); it is reported now.
    void reportUnseenRollback(const QString &installedVersion, const QString &failedVersion);

    void report(FailureEvent::Outcome outcome, FailureEvent::Reason reason, const QString &from,
                const QString &to) override;
    void whenSettled(std::function<void()> done) override;

private:
    void startSending();
    void onSendingDone();
    void settle();

    QString m_url;
    QString m_queuePath;
    QString m_deskId;
    QString m_programFolder;
    QString m_seenPath;
    HttpClient m_http; // the worker's only
    QList<QByteArray> m_unkept; // events not in the queue file: the worker had it, or it could not be written
    std::vector<std::function<void()>> m_settled;
    Timer m_settleLimit;
    std::unique_ptr<BackgroundJob> m_sending; // ended before the destructor keeps what is left
    bool m_sendAgain = false; // an event came while a send was on its way
};
