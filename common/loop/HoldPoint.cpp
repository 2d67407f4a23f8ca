/*
 * Stops the whole process with SIGSTOP at one named point, chosen by an environment variable that
 * is read once, on the first call.
 */
#include "loop/HoldPoint.h"

#include "log/LogCategories.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QtGlobal>

#include <atomic>

#include <signal.h>

namespace HoldPoint {

void reach(const char *name)
{
    static const QByteArray wanted = qgetenv("ZAV_TEST_HOLD_AT");
    static std::atomic_bool held{false};
    // exchange() comes last, so that reaching other points does not use up the single stop.
    if (wanted.isEmpty() || wanted != name || held.exchange(true))
        return;
    qCInfo(logStartup).noquote() << "held at" << name << "for a test (ZAV_TEST_HOLD_AT)";
    ::raise(SIGSTOP);
}

} // namespace HoldPoint
