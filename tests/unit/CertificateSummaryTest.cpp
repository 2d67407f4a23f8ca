/*
 * Checks the Russian one-line description that CertificateSummary gives of a certificate. The
 * table test reads a fixture file, builds a summary with of() and compares its fields and its
 * line. The last test fills a summary by hand, so it exercises line() without a certificate.
 */
#include "certificate/CertificateSummary.h"
#include "NamedRows.h"
#include "TestFiles.h"

#include <QSslCertificate>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Client certificates from a fixture authority ("Fixture Authority", organisation "Example"): one whose
// subject has a common name, one whose subject has only an organisation.
struct SummaryCase
{
    const char *name;
    const char *file;
    QString subject;
    QString issuer;
    QString expiryUtc;
    QString line;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SummaryCase.
void PrintTo(const SummaryCase &c, std::ostream *os)
{
    *os << c.name;
}

class CertificateSummaryTest : public ::testing::TestWithParam<SummaryCase>
{
};

TEST_P(CertificateSummaryTest, NamesTheCertificateForTheUser)
{
    const SummaryCase &c = GetParam();
    const QList<QSslCertificate> read =
        QSslCertificate::fromData(readFile(QStringLiteral(ZAV_SOURCE_DIR "/tests/fixtures/certificate/") + c.file));
    // Must stop the test here, because first() may not be called on an empty list.
    ASSERT_EQ(read.size(), 1) << c.file;
    const CertificateSummary summary = CertificateSummary::of(read.first());
    EXPECT_EQ(summary.subject, c.subject);
    EXPECT_EQ(summary.issuer, c.issuer);
    // ISODate ends in Z only for a UTC time, so this checks the time zone as well as the moment.
    EXPECT_EQ(summary.expiry.toString(Qt::ISODate), c.expiryUtc);
    EXPECT_EQ(summary.line(), c.line);
}

// The second certificate expires one second before midnight UTC. Converted to a zone ahead of UTC
// its line would say 01.01.2030, so expecting 31.12.2029 holds the line to the UTC date.
INSTANTIATE_TEST_SUITE_P(
    Table, CertificateSummaryTest,
    ::testing::Values(
        SummaryCase{"common name", "named-client.pem", QStringLiteral("Иванова Анна"),
                    QStringLiteral("Fixture Authority"), QStringLiteral("2030-01-15T12:00:00Z"),
                    QStringLiteral("Иванова Анна — выдан: Fixture Authority, действителен до 15.01.2030")},
        // Without a common name the subject is named by what it has.
        SummaryCase{"no common name", "unnamed-client.pem", QStringLiteral("No Name Org"),
                    QStringLiteral("Fixture Authority"), QStringLiteral("2029-12-31T23:59:59Z"),
                    QStringLiteral("No Name Org — выдан: Fixture Authority, действителен до 31.12.2029")}),
    NamedRows());

TEST(CertificateSummary, ANamelessCertificateStillGetsALine)
{
    // Both names are empty, and the line must show a different placeholder for each.
    const CertificateSummary empty{QString(), QString(), QDateTime(QDate(2031, 2, 3), QTime(4, 5), QTimeZone::utc())};
    EXPECT_EQ(empty.line(), QStringLiteral("(без имени) — выдан: (неизвестен), действителен до 03.02.2031"));
}

} // namespace
