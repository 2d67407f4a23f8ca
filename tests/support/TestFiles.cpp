#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString freshWorkFolder(const QString &prefix)
{
    static std::atomic<int> counter{0};
    const QString dir = QStringLiteral(ZAV_TEST_WORK_DIR "/%1-%2-%3")
                            .arg(prefix)
                            .arg(QCoreApplication::applicationPid())
                            .arg(counter++);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}
