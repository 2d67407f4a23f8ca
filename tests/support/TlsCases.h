#pragma once

#include "TestServer.h"

#include <QJsonObject>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The servers every client of ours must refuse before it sends a request, and the sound one beside
// them. Each certificate except the self-signed one comes from the authority that the test trusts
// through ZAV_CA_BUNDLE, so a refusal also shows that the bundle vouches only for valid certificates.
struct TlsCase
{
    const char *name;
    const char *fault;      // certificate made by make_test_ca.sh with "faults"; empty: the valid one
    const char *oldVersion; // "1.0" or "1.1": the server speaks only that; empty: the system's
    bool accepted;          // only the valid certificate over a current TLS version

    TestServer::Tls tls() const;
};

// gtest names a failing row by this instead of its bytes.
inline void PrintTo(const TlsCase &c, std::ostream *os)
{
    *os << c.name;
}

const std::vector<TlsCase> &tlsCases();

// One authority and its certificates for this test process, made on first use.
const TestCertificates &tlsCaseCertificates();

// A server for the case with the routes given.
class TlsCaseServer
{
public:
    TlsCaseServer(const TlsCase &tlsCase, const QJsonObject &config);

    bool isRunning() const { return m_server.isRunning(); }
    QString url(const QString &path = {}) const { return m_server.url(path); }
    // HTTP requests the server received; a refused handshake leaves none.
    int requestCount() const { return int(m_server.requests().size()); }
    QString requestsText() const { return m_server.requestedPaths().join(QLatin1Char(' ')); }

    // The control for every refusal: a client that checks no certificate and allows TLS 1.0 and up
    // (curl) gets an answer from this server, and the server counts its request. Without it, a row
    // that finds no request would also pass against a server that completes no handshake at all.
    ::testing::AssertionResult answersAClientThatChecksNothing(const QString &path) const;

private:
    TestServer m_server;
};

// A table test over tlsCases(), with the cases' authority trusted through ZAV_CA_BUNDLE; its rows are
// named by NamedRows().
class TlsCaseTest : public ::testing::TestWithParam<TlsCase>
{
protected:
    void SetUp() override { qputenv("ZAV_CA_BUNDLE", tlsCaseCertificates().caFile.toLocal8Bit()); }
    void TearDown() override { qunsetenv("ZAV_CA_BUNDLE"); }
};

