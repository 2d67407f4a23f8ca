/*
 * Reads and writes whole files and makes work folders named by prefix, process id and a running
 * number.
 */
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data, QFile::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write, as on a full disk, counts as failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return false;
    file.close();
    // Empty permissions leave the file as the system created it.
    return !permissions || file.setPermissions(permissions);
}

QString freshWorkFolder(const QString &prefix)
{
    static std::atomic<int> counter{0};
    const QString dir = QStringLiteral(ZAV_TEST_WORK_DIR "/%1-%2-%3")
                            .arg(prefix)
                            .arg(QCoreApplication::applicationPid())
                            .arg(counter++);
    // Process ids are reused, so an earlier run may have left a folder of this very name; its
    // files must not reach the new test.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}
