/*
 * Lets this process change its own environment while the programs it starts get the user's values.
 * set saves a variable's earlier value before overwriting it, and forChildren puts the saved
 * values back into a copy; both share one map under a mutex.
 */
#include "desktop/OwnEnvironment.h"

#include <QMutex>
#include <QString>

#include <map>
#include <optional>
#include <string>

namespace {

QMutex mutex;
// Each variable's value before this process first set it; nullopt when it was unset.
std::map<std::string, std::optional<QByteArray>> &userValues()
{
    static std::map<std::string, std::optional<QByteArray>> values;
    return values;
}

} // namespace

void OwnEnvironment::set(const char *name, const QByteArray &value)
{
    QMutexLocker lock(&mutex);
    auto &values = userValues();
    // Only the first call saves; a second would record our own value as the user's.
    if (!values.count(name)) {
        std::optional<QByteArray> before;
        if (qEnvironmentVariableIsSet(name))
            before = qgetenv(name);
        values.emplace(name, before);
    }
    qputenv(name, value);
}

QProcessEnvironment OwnEnvironment::forChildren()
{
    QMutexLocker lock(&mutex);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, before] : userValues()) {
        const QString key = QString::fromStdString(name);
        if (before)
            environment.insert(key, QString::fromLocal8Bit(*before));
        else
            environment.remove(key);
    }
    return environment;
}
