/*
 * Builds signed update fixtures: it writes a seeded random package and an altered copy, has
 * minisign create a key pair and sign both files, then reads the key and signatures back into the
 * returned struct.
 */
#include "TestRelease.h"

#include "TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

namespace {
void runQuietly(const QStringList &arguments)
{
    QProcess minisign;
    minisign.setStandardOutputFile(QProcess::nullDevice());
    minisign.setStandardErrorFile(QProcess::nullDevice());
    minisign.start(QStringLiteral("minisign"), arguments);
    minisign.waitForFinished(30000);
}
} // namespace

TestRelease TestRelease::make(int size, quint32 seed)
{
    TestRelease r;
    const QString dir = freshWorkFolder(QStringLiteral("release"));
    r.package.resize(size);
    QRandomGenerator random(seed);
    for (char &c : r.package)
        c = char(random.bounded(256));
    r.packageFile = dir + "/update.zip";
    r.tamperedFile = dir + "/tampered.zip";
    writeFile(r.packageFile, r.package);
    QByteArray tampered = r.package;
    // The XOR flips one bit, so the byte is sure to differ: 0x41 becomes 0x61. size must be at
    // least 1.
    tampered[size / 2] = char(tampered[size / 2] ^ 0x20);
    writeFile(r.tamperedFile, tampered);
    // -W leaves the key without a password, so signing has none to ask for.
    runQuietly({"-G", "-W", "-p", dir + "/key.pub", "-s", dir + "/key.sec"});
    runQuietly({"-S", "-s", dir + "/key.sec", "-m", r.packageFile});
    runQuietly({"-S", "-s", dir + "/key.sec", "-m", r.tamperedFile});
    r.publicKey = readFile(dir + "/key.pub").split('\n').value(1);
    r.signature = QString::fromLatin1(readFile(r.packageFile + ".minisig").toBase64());
    r.tamperedSignature = QString::fromLatin1(readFile(r.tamperedFile + ".minisig").toBase64());
    return r;
}
