#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

// The extra certificate authorities named by ZAV_CA_BUNDLE (a PEM file), trusted in addition to
// the system's by every HTTP client and by the browser.
class CaBundle
{
public:
    static constexpr const char *variableName = "ZAV_CA_BUNDLE";
    static constexpr const char *systemBundlePath = "/etc/ssl/certs/ca-certificates.crt";

    // Path named by the environment; empty when the variable is unset or empty.
    static QString path(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

    // Empty when the variable is unset, or names a readable PEM file with at least one certificate;
    // otherwise a message for the user naming the variable and what it must be.
    static QString check(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

    // The PEM certificates of the file, or empty with error set when it cannot be read or holds none.
    static QByteArray readPem(const QString &file, QString *error);

    // The system's authorities followed by those of the file, as one PEM text; empty with error set
    // when the file is unusable. Made once per process for as long as the file stays the same.
    static QByteArray withSystemAuthorities(const QString &file, QString *error);
};
