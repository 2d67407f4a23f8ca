// Downloads and verifies one package the way the updater does, without its window, so that the
// download path can be measured on its own (strace -c -f, valgrind --tool=callgrind, /usr/bin/time -v)
// against curl -o of the same file.
//
// Usage: fetch-package URL SIGNATURE_BASE64 TARGET   (the trusted key from ZAV_UPDATE_PUBLIC_KEY)
#include "net/HttpClient.h"
#include "download/Minisign.h"
#include "download/PackageDownload.h"
#include "loop/Scheduler.h"
#include "download/UpdaterClientOptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {
// fetchHere runs on the calling thread and posts nothing.
class NoScheduler : public Scheduler
{
public:
    TimerId startRepeating(int, std::function<void()>) override { return 0; }
    void stop(TimerId) override {}
    void post(std::function<void()>) override {}
};
} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s URL SIGNATURE_BASE64 TARGET\n", argv[0]);
        return 2;
    }
    HttpClient http(updaterClientOptions());
    NoScheduler scheduler;
    PackageDownload download(scheduler, http, Minisign::trustedKey());

    // The progress feed as the updater's window gets it: at most every 100 ms.
    QElapsedTimer sinceReport;
    sinceReport.start();
    int reports = 0;
    const PackageSource::Progress progress = [&](qint64, qint64) {
        if (reports > 0 && sinceReport.elapsed() < 100)
            return;
        ++reports;
        sinceReport.restart();
    };
    QElapsedTimer clock;
    clock.start();
    const bool ok = download.fetchHere(QString::fromLocal8Bit(argv[1]), QString::fromLatin1(argv[2]), QString(),
                                       QString::fromLocal8Bit(argv[3]), nullptr, progress);
    std::printf("%s %.3f s, %d progress reports%s%s\n", ok ? "verified" : "failed", clock.nsecsElapsed() / 1e9,
                reports, ok ? "" : ": ", ok ? "" : qPrintable(download.lastError()));
    return ok ? 0 : 1;
}
