/*
 * Checks which server certificates ExtraCaTrust accepts when its authorities come from the PEM
 * file named by ZAV_CA_BUNDLE or are handed in directly. The table test makes two separate
 * authorities, puts one or neither in the bundle, and asks the trust's check about a certificate
 * chain and a host name, without opening a connection. The other two tests cover Qt's default TLS
 * configuration and a bundle path that does not exist.
 */
#include "browser/ExtraCaTrust.h"
#include "NamedRows.h"
#include "TestServer.h"

#include <QSslConfiguration>

#include <gtest/gtest.h>

namespace {

QList<QSslCertificate> pem(const QString &file)
{
    return QSslCertificate::fromPath(file, QSsl::Pem);
}
} // namespace

struct TrustCase
{
    const char *name;
    const char *bundleCa;   // whose authority the bundle holds; "" for no bundle
    const char *serverCa;   // whose authority signed the server certificate
    const char *host;
    bool withAuthorityInChain;
    bool accepted;
};

class ExtraCaTrustCases : public ::testing::TestWithParam<TrustCase>
{
};

TEST_P(ExtraCaTrustCases, AcceptsOnlyTheBundlesAuthorityForTheHost)
{
    const TrustCase c = GetParam();
    const TestCertificates ours = TestCertificates::make("ours");
    const TestCertificates theirs = TestCertificates::make("theirs");
    // Any value other than "ours" selects the second authority, so a misspelt name in the table
    // would quietly test "theirs".
    const TestCertificates &server = QByteArray(c.serverCa) == "ours" ? ours : theirs;

    QProcessEnvironment env;
    // An empty name leaves the variable unset, which is a different case from a variable that
    // names an unreadable file.
    if (*c.bundleCa)
        env.insert("ZAV_CA_BUNDLE", QByteArray(c.bundleCa) == "ours" ? ours.caFile : theirs.caFile);
    const ExtraCaTrust trust = ExtraCaTrust::fromEnvironment(env);

    QList<QSslCertificate> chain = pem(server.serverCert);
    ASSERT_EQ(chain.size(), 1);
    // The authority goes after the server certificate, because the chain is given leaf first. A
    // root sent by the server must not earn trust by itself.
    if (c.withAuthorityInChain)
        chain += pem(server.caFile);
    EXPECT_EQ(trust.check()(chain, QString::fromLatin1(c.host)), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExtraCaTrustCases,
    ::testing::Values(TrustCase{"LeafAloneRightHost", "ours", "ours", "localhost", false, true},
                      TrustCase{"FullChainRightHost", "ours", "ours", "localhost", true, true},
                      TrustCase{"IpAddressHost", "ours", "ours", "127.0.0.1", false, true},
                      TrustCase{"WrongHost", "ours", "ours", "portal.example.com", false, false},
                      TrustCase{"OtherAuthority", "ours", "theirs", "localhost", false, false},
                      TrustCase{"OtherAuthorityWithItsOwnRootInChain", "ours", "theirs", "localhost", true, false},
                      TrustCase{"NoBundle", "", "ours", "localhost", true, false}),
    NamedRows());

TEST(ExtraCaTrustTest, DefaultConfigurationIsLeftAsItWas)
{
    const TestCertificates ours = TestCertificates::make("ours");
    const QList<QSslCertificate> before = QSslConfiguration::defaultConfiguration().caCertificates();
    const ExtraCaTrust trust(pem(ours.caFile));
    EXPECT_TRUE(trust.accepts(pem(ours.serverCert), "localhost"));
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);
    // Comparing before and after would miss an authority that was already there, so its absence is
    // checked too.
    EXPECT_FALSE(QSslConfiguration::defaultConfiguration().caCertificates().contains(pem(ours.caFile).first()));
}

TEST(ExtraCaTrustTest, UnreadableBundleTrustsNothing)
{
    const TestCertificates ours = TestCertificates::make("ours");
    QProcessEnvironment env;
    env.insert("ZAV_CA_BUNDLE", ZAV_TEST_WORK_DIR "/no-such-folder/missing.pem");
    EXPECT_FALSE(ExtraCaTrust::fromEnvironment(env).accepts(pem(ours.serverCert), "localhost"));
}
