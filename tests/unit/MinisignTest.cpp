/*
 * Makes two key pairs and three signatures with the minisign command line tool, which must be on
 * the path, and checks what the Minisign class says about them. The table derives each row's key,
 * signature and data from that shared material by changing one thing, then feeds the data in
 * pieces of several sizes. The remaining tests cover where the trusted key comes from, how key ids
 * are written and which key settings are accepted.
 */
#include "download/Minisign.h"
#include "NamedRows.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cstdlib>
#include <functional>

namespace {
// The command goes through the shell, so redirections work, but paths are put in unquoted and must
// hold no blanks. Zero means that the command succeeded.
int run(const QString &command)
{
    return std::system(command.toLocal8Bit().constData());
}

// Keys and signatures made by the real minisign tool, once for the whole table.
struct Material
{
    QByteArray package;
    QByteArray trustedKey;   // base64 line of our public key
    QByteArray prehashed;    // .minisig of package, our key, the default (prehashed) form
    QByteArray legacy;       // the same in the legacy form
    QByteArray otherKeySig;  // signed by another key
    QByteArray otherKey;     // base64 line of that other key
    QString otherKeyId;      // its id, from the .pub file's comment, in all 16 digits
};

Material makeMaterial()
{
    // The process number keeps test programs that run side by side out of each other's folder.
    // Removing a leftover folder matters because minisign does not overwrite an existing key pair
    // unless forced.
    const QString dir = QStringLiteral(ZAV_TEST_WORK_DIR "/minisign-%1").arg(QCoreApplication::applicationPid());
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    Material m;
    // 307217 bytes is a multiple of none of the piece sizes used below, so the last piece is a
    // short one: 242 bytes after 75 pieces of 4093. At 1 << 20 the whole package fits in one
    // piece.
    m.package.resize(300 * 1024 + 17);
    // The fixed seed gives the same package in each run.
    QRandomGenerator gen(42);
    for (char &c : m.package)
        c = char(gen.bounded(256));
    EXPECT_TRUE(writeFile(dir + "/update.zip", m.package));
    const QString quiet = " >/dev/null 2>&1";
    // -W makes a key without a password, as a prompt would stop an unattended run.
    EXPECT_EQ(run("minisign -G -W -p " + dir + "/ours.pub -s " + dir + "/ours.key" + quiet), 0);
    EXPECT_EQ(run("minisign -G -W -p " + dir + "/other.pub -s " + dir + "/other.key" + quiet), 0);
    EXPECT_EQ(run("minisign -S -s " + dir + "/ours.key -m " + dir + "/update.zip -x " + dir + "/pre.minisig" +
                  " -t 'release 1.1'" + quiet),
              0);
    // -l asks for the legacy form, which signs the file itself and not its hash. It uses the same
    // key and package as above, so only the algorithm differs.
    EXPECT_EQ(run("minisign -S -l -s " + dir + "/ours.key -m " + dir + "/update.zip -x " + dir + "/legacy.minisig" +
                  quiet),
              0);
    EXPECT_EQ(run("minisign -S -s " + dir + "/other.key -m " + dir + "/update.zip -x " + dir + "/other.minisig" +
                  quiet),
              0);
    m.trustedKey = readFile(dir + "/ours.pub").split('\n').value(1);
    m.prehashed = readFile(dir + "/pre.minisig");
    m.legacy = readFile(dir + "/legacy.minisig");
    m.otherKeySig = readFile(dir + "/other.minisig");
    m.otherKey = readFile(dir + "/other.pub").split('\n').value(1);
    // minisign before 0.12 (Debian 12's) leaves out the id's leading zeros.
    m.otherKeyId = QString::fromLatin1(readFile(dir + "/other.pub").split('\n').value(0))
                       .section(' ', -1)
                       .rightJustified(16, QLatin1Char('0'));
    return m;
}

const Material &material()
{
    // Built at the first call and kept for the rest of the run. The tool therefore runs inside a
    // test, where a failed command is reported, and not at all when no chosen test needs it.
    static const Material m = makeMaterial();
    return m;
}

QByteArray replaceLine(const QByteArray &file, int index, const QByteArray &line)
{
    // split keeps the empty piece after the last line break, so join restores the file's ending
    // unchanged. The index must name an existing line.
    QList<QByteArray> lines = file.split('\n');
    lines[index] = line;
    return lines.join('\n');
}

Minisign::Result verify(const QByteArray &key, const QByteArray &signature, const QByteArray &data, int pieceSize)
{
    Minisign verifier(key, signature);
    // The last piece is cut to what is left. Empty data makes no addData call at all, and verify
    // still gives a verdict.
    for (int offset = 0; offset < data.size(); offset += pieceSize)
        verifier.addData(data.constData() + offset, size_t(qMin(pieceSize, int(data.size()) - offset)));
    return verifier.verify();
}

struct Input
{
    QByteArray key;
    QByteArray signature;
    QByteArray data;
};

struct SignatureCase
{
    const char *name;
    // A function and not ready data, because the table is set up before any test runs, when the
    // keys and signatures have not been made.
    std::function<Input(const Material &)> make;
    Minisign::Result expected;
};

void PrintTo(const SignatureCase &c, std::ostream *os)
{
    *os << c.name;
}

class SignatureTable : public ::testing::TestWithParam<SignatureCase>
{
};
} // namespace

TEST_P(SignatureTable, VerifiesAsExpected)
{
    const Material &m = material();
    // A failed tool leaves empty fields. Stopping here keeps rows that expect a refusal from
    // passing for the wrong reason.
    ASSERT_FALSE(m.trustedKey.isEmpty());
    ASSERT_FALSE(m.prehashed.isEmpty());
    const Input input = GetParam().make(m);
    // The package arrives in pieces of any size; the verdict must not depend on them.
    for (int pieceSize : {1 << 20, 65536, 4093})
        EXPECT_EQ(verify(input.key, input.signature, input.data, pieceSize), GetParam().expected) << pieceSize;
}

// The expected results tell the causes apart. A sound signature from a key outside the list is
// KeyMismatch, while a listed key with altered data is BadSignature. One unreadable or empty entry
// spoils the whole list, even when the signer's own key stands first in it.
INSTANTIATE_TEST_SUITE_P(
    Packages, SignatureTable,
    ::testing::Values(
        SignatureCase{"good package",
                      [](const Material &m) { return Input{m.trustedKey, m.prehashed, m.package}; },
                      Minisign::Result::Valid},
        SignatureCase{"signature file with CRLF line ends",
                      [](const Material &m) {
                          // replace changes its object in place, so it works on a copy; the
                          // material is shared by all rows.
                          return Input{m.trustedKey, QByteArray(m.prehashed).replace("\n", "\r\n"), m.package};
                      },
                      Minisign::Result::Valid},
        SignatureCase{"one byte changed",
                      [](const Material &m) {
                          QByteArray data = m.package;
                          // Flips one bit in the middle of the package, at byte 153608, well away
                          // from both ends.
                          data[data.size() / 2] = char(data[data.size() / 2] ^ 0x01);
                          return Input{m.trustedKey, m.prehashed, data};
                      },
                      Minisign::Result::BadSignature},
        SignatureCase{"package cut short",
                      [](const Material &m) { return Input{m.trustedKey, m.prehashed, m.package.chopped(1)}; },
                      Minisign::Result::BadSignature},
        SignatureCase{"signed by another key",
                      [](const Material &m) { return Input{m.trustedKey, m.otherKeySig, m.package}; },
                      Minisign::Result::KeyMismatch},
        SignatureCase{"signed by the second of two trusted keys",
                      [](const Material &m) { return Input{m.trustedKey + "," + m.otherKey, m.otherKeySig, m.package}; },
                      Minisign::Result::Valid},
        SignatureCase{"signed by the first of two trusted keys, blanks around them",
                      [](const Material &m) {
                          return Input{" " + m.trustedKey + " ,\n" + m.otherKey + "\n", m.prehashed, m.package};
                      },
                      Minisign::Result::Valid},
        SignatureCase{"second key trusted, one byte changed",
                      [](const Material &m) {
                          QByteArray data = m.package;
                          data[7] = char(data[7] ^ 0x40);
                          return Input{m.trustedKey + "," + m.otherKey, m.otherKeySig, data};
                      },
                      Minisign::Result::BadSignature},
        SignatureCase{"an unreadable key in the list refuses every package",
                      [](const Material &m) { return Input{m.trustedKey + ",RWQbad", m.prehashed, m.package}; },
                      Minisign::Result::NoTrustedKey},
        SignatureCase{"an empty place in the list refuses every package",
                      [](const Material &m) { return Input{m.trustedKey + ",", m.prehashed, m.package}; },
                      Minisign::Result::NoTrustedKey},
        SignatureCase{"legacy Ed signature",
                      [](const Material &m) { return Input{m.trustedKey, m.legacy, m.package}; },
                      Minisign::Result::UnsupportedAlgorithm},
        SignatureCase{"bad base64 in the signature line",
                      [](const Material &m) {
                          QByteArray line = m.prehashed.split('\n')[1];
                          // The star is outside the base64 alphabet. A decoder that skips such
                          // characters would not report the line as malformed.
                          line[5] = '*';
                          return Input{m.trustedKey, replaceLine(m.prehashed, 1, line), m.package};
                      },
                      Minisign::Result::MalformedSignature},
        SignatureCase{"trusted comment changed",
                      [](const Material &m) {
                          return Input{m.trustedKey,
                                       replaceLine(m.prehashed, 2, "trusted comment: release 9.9"), m.package};
                      },
                      Minisign::Result::BadTrustedComment},
        SignatureCase{"signature missing", [](const Material &m) { return Input{m.trustedKey, {}, m.package}; },
                      Minisign::Result::MalformedSignature},
        SignatureCase{"signature lines missing",
                      [](const Material &m) {
                          // Keeps the first comment and the signature line, and drops the trusted
                          // comment with its signature. A file without them is malformed even
                          // though the package could still be checked.
                          return Input{m.trustedKey, m.prehashed.split('\n').mid(0, 2).join('\n'), m.package};
                      },
                      Minisign::Result::MalformedSignature},
        SignatureCase{"no trusted key", [](const Material &m) { return Input{{}, m.prehashed, m.package}; },
                      Minisign::Result::NoTrustedKey},
        SignatureCase{"trusted key not a public key",
                      [](const Material &m) { return Input{m.trustedKey.left(20), m.prehashed, m.package}; },
                      Minisign::Result::NoTrustedKey}),
    NamedRows());

TEST(Minisign, TrustedKeyComesFromTheEnvironmentFirstThenFromTheBuild)
{
    // The expected value has neither the blanks nor the line break, so the variable's text is
    // trimmed before use.
    qputenv("ZAV_UPDATE_PUBLIC_KEY", "  RWQenvironmentkey\n");
    EXPECT_EQ(Minisign::trustedKey(), QByteArray("RWQenvironmentkey"));
    // A blank value is no key: the build's key stands, without the blanks around it.
    qputenv("ZAV_UPDATE_PUBLIC_KEY", " \n");
    EXPECT_EQ(Minisign::trustedKey(), QByteArray(ZAV_TEST_BUILT_IN_KEY));
    // The third case, no variable at all, must give the same key as a blank one.
    qunsetenv("ZAV_UPDATE_PUBLIC_KEY");
    EXPECT_EQ(Minisign::trustedKey(), QByteArray(ZAV_TEST_BUILT_IN_KEY));
}

TEST(Minisign, ARefusedKeyIsNamedByTheIdMinisignPrints)
{
    const Material &m = material();
    ASSERT_FALSE(m.otherKeyId.isEmpty());
    Minisign verifier(m.trustedKey, m.otherKeySig);
    verifier.addData(m.package.constData(), size_t(m.package.size()));
    ASSERT_EQ(verifier.verify(), Minisign::Result::KeyMismatch);
    // The id is read from the signature, so it can be named although its key is not trusted. The
    // message carries it too, so a reader can tell which key signed the package.
    EXPECT_EQ(verifier.signatureKeyId(), m.otherKeyId);
    EXPECT_TRUE(verifier.describe(Minisign::Result::KeyMismatch).contains(m.otherKeyId))
        << verifier.describe(Minisign::Result::KeyMismatch).toStdString();

    // The ids follow the order of the list, so the second key's id is at index 1. They can be read
    // without feeding any data.
    Minisign both(m.trustedKey + "," + m.otherKey, m.otherKeySig);
    EXPECT_EQ(both.trustedKeyIds().value(1), m.otherKeyId);
}

TEST(Minisign, AKeyIdIsWrittenInAllSixteenDigits)
{
    // Stored little-endian, as minisign keeps it; a made key starts with a zero digit once in 16.
    const struct
    {
        // The bytes are written from last to first: 0xEF is stored first and ends the text as
        // "EF". The second row has a lone 1 in the first byte, which must come out behind fifteen
        // zeros.
        std::array<unsigned char, 8> bytes;
        const char *text;
    } rows[] = {{{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}, "0123456789ABCDEF"},
                {{0x01, 0, 0, 0, 0, 0, 0, 0}, "0000000000000001"},
                {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "FFFFFFFFFFFFFFFF"}};
    for (const auto &row : rows)
        EXPECT_EQ(Minisign::keyIdText(row.bytes), QLatin1String(row.text));
}

TEST(Minisign, TheKeySettingIsBlankOrPublicKeysCommaSeparated)
{
    const Material &m = material();
    // An empty message means that the setting is accepted. Blank counts as accepted because it
    // stands for no key, and blanks around the comma do no harm.
    for (const QByteArray &good : {QByteArray(), QByteArray(" \n"), m.trustedKey, m.trustedKey + "," + m.otherKey,
                                   m.trustedKey + " , " + m.otherKey})
        EXPECT_TRUE(Minisign::checkTrustedKeys(good).isEmpty()) << good.constData();
    // A semicolon does not separate keys, and a comma at either end leaves an empty place; both
    // spoil the setting, as does a key cut to 30 characters.
    for (const QByteArray &bad : {QByteArray("RWQnot a key"), m.trustedKey + ",", m.trustedKey + ";" + m.otherKey,
                                  "," + m.otherKey, m.trustedKey.left(30)}) {
        const QString message = Minisign::checkTrustedKeys(bad);
        // The message opens with the variable's name, so whoever set it can see which setting to
        // correct.
        EXPECT_TRUE(message.startsWith("ZAV_UPDATE_PUBLIC_KEY is ")) << bad.constData();
    }
}
