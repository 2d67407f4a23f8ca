#pragma once

#include <QByteArray>
#include <QString>

// An update package of random bytes, a tampered copy, a new key pair and the package's signature, made
// with the real minisign tool in a folder of this test process's own.
struct TestRelease
{
    QString packageFile;
    QString tamperedFile; // one byte changed
    QByteArray package;
    QByteArray publicKey; // the base64 line of the .pub file
    QString signature;    // as the manifest carries it: base64 of the whole .minisig file
    QString tamperedSignature; // the tampered copy's, by the same key: a signature of another file

    static TestRelease make(int size, quint32 seed);
};
