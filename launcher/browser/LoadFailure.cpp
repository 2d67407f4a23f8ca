#include "browser/LoadFailure.h"

namespace {
// Outside the connection, certificate and name-resolution ranges, only these say the network failed.
constexpr int timedOut = -7;
constexpr int networkChanged = -21;
constexpr int emptyResponse = -324; // the server closed the connection without a word
} // namespace

bool LoadFailure::isNetworkFailure(QWebEngineLoadingInfo::ErrorDomain domain, int code)
{
    switch (domain) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::CertificateErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return true;
    case QWebEngineLoadingInfo::InternalErrorDomain:
        return code == timedOut || code == networkChanged;
    case QWebEngineLoadingInfo::HttpErrorDomain:
        return code == emptyResponse;
    case QWebEngineLoadingInfo::NoErrorDomain:
    case QWebEngineLoadingInfo::FtpErrorDomain:
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return false;
    }
    return false;
}

bool LoadFailure::isRendererGone(QWebEngineLoadingInfo::ErrorDomain domain, int code)
{
    return domain == QWebEngineLoadingInfo::NoErrorDomain && code == 0;
}
