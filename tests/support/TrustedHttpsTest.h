#pragma once

#include "TestServer.h"

#include <QtGlobal>

#include <gtest/gtest.h>

// A fixture for tests against local HTTPS servers: a test authority of the test's own, trusted through
// ZAV_CA_BUNDLE for the length of the test.
class TrustedHttpsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_certs = TestCertificates::make();
        qputenv("ZAV_CA_BUNDLE", m_certs.caFile.toLocal8Bit());
    }
    void TearDown() override { qunsetenv("ZAV_CA_BUNDLE"); }

    TestServer::Tls tls() const { return {m_certs.serverCert, m_certs.serverKey}; }

    TestCertificates m_certs;
};
