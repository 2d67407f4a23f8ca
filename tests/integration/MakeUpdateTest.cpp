// tools/make-update for real: minisign keys made here, the package checked with minisign and installed
// with unzip.sh.
#include "NamedRows.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <functional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {
// Mode 0755: the owner may write, everyone may read and run. Used for the files in the test
// folders that stand for programs and scripts.
const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// What one finished child process left behind. A code of 0 or above comes only from a normal exit.
struct Outcome
{
    // Stays -1 when the program could not be started, ran past the time limit or crashed, so a
    // check for 0 cannot pass by accident.
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end and collects both output channels. The arguments go over as a list
// without a shell, so spaces, quotes and stars in them arrive unchanged. With an empty cwd the
// child inherits the test's own working directory.
Outcome run(const QString &program, const QStringList &args, const QString &cwd = {})
{
    QProcess p;
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
    p.start(program, args);
    Outcome r;
    // waitForFinished is false for a failed start as well as after two minutes, and an exit code
    // only means something after a normal exit, hence both conditions. A child still running here
    // is killed when p is destroyed.
    if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit)
        r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Gives each test its own folder with two key pairs and a used program folder to package. The
// tests then run the tool on it and look at what lands in out.
class MakeUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test processes running at the same time apart, the test name the
        // tests of one process. In a parameterized test the name holds a slash, so the row's
        // folder lies one level deeper, which mkpath creates as well.
        m_root = QStringLiteral(ZAV_TEST_WORK_DIR "/make-update-%1-%2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(info->name());
        // A failed test leaves its folder behind, and a repeated run or a reused process id would
        // otherwise find the old files in it.
        QDir(m_root).removeRecursively();
        QDir().mkpath(m_root);
        // -W makes a key without a password; minisign would otherwise ask for one. A failed
        // assertion here ends the setup, and the test body is not run.
        ASSERT_EQ(run("minisign", {"-G", "-W", "-p", m_root + "/key.pub", "-s", m_root + "/key.sec"}).code, 0);
        // An unrelated pair, for the checks that must fail: a signature verified with the wrong
        // key and a public key that does not belong to the secret one.
        ASSERT_EQ(run("minisign", {"-G", "-W", "-p", m_root + "/other.pub", "-s", m_root + "/other.sec"}).code, 0);

        // A program folder as it looks after some use.
        m_from = m_root + "/from";
        EXPECT_TRUE(writeFile(m_from + "/zav", "#!/bin/sh\necho launcher\n", executable));
        EXPECT_TRUE(writeFile(m_from + "/update", "updater", executable));
        EXPECT_TRUE(writeFile(m_from + "/unzip.sh", "script", executable));
        EXPECT_TRUE(writeFile(m_from + "/assets/loader.html", "<html></html>"));
        // The window size belongs to this machine and the version is the old one: the package must
        // drop the first and carry the version given on the command line.
        EXPECT_TRUE(writeFile(m_from + "/settings.ini", "[windowstate]\nwidth=1000\nheight=700\n[program]\nversion_major=1\nversion_minor=0\n"));
        // From here to the cache file, things a running installation collects, none of which may
        // reach the package.
        EXPECT_TRUE(writeFile(m_from + "/update.zip", "an older package"));
        EXPECT_TRUE(writeFile(m_from + "/update.log", "log"));
        EXPECT_TRUE(writeFile(m_from + "/update.log.1", "older log"));
        EXPECT_TRUE(writeFile(m_from + "/zav.log", "launcher log"));
        EXPECT_TRUE(writeFile(m_from + "/zav.log.1", "older launcher log"));
        EXPECT_TRUE(writeFile(m_from + "/doc-42.pdf", "%PDF- a downloaded document"));
        EXPECT_TRUE(writeFile(m_from + "/.zav.lock", ""));
        EXPECT_TRUE(writeFile(m_from + "/.update.lock", ""));
        EXPECT_TRUE(writeFile(m_from + "/.update-failed", "0.9\n"));
        EXPECT_TRUE(writeFile(m_from + "/.update-closed-early", "0.8 1800000000\n"));
        EXPECT_TRUE(writeFile(m_from + "/appdata/cache/data_0", "cache"));
        EXPECT_TRUE(writeFile(m_root + "/shared.txt", "behind a link"));
        // The link's target lies outside the program folder, so the package has to hold the file's
        // content; a stored link would point nowhere on another machine.
        QFile::link(m_root + "/shared.txt", m_from + "/assets/linked.txt");
    }

    void TearDown() override
    {
        // After a failure the folder stays, so the package, the manifest and the logs can be
        // looked at.
        if (!HasFailure())
            QDir(m_root).removeRecursively();
    }

    Outcome makeUpdate(const QStringList &args) { return run(ZAV_SOURCE_DIR "/tools/make-update", args); }

    // Five pairs of flag and value, which succeed as they stand. The order matters: replaced()
    // expects each value right after its flag, and the row without --out cuts off the last pair.
    QStringList standardArgs(const QString &version = "1.1")
    {
        return {"--from", m_from, "--version", version, "--url", "http://127.0.0.1:8080/update.zip",
                "--secret-key", m_root + "/key.sec", "--out", m_root + "/out"};
    }

    // A minisign public key file has a comment on its first line and the key on its second, which
    // is the form -P takes. A missing file gives an empty string.
    QString publicKeyLine(const QString &file) { return QString::fromLatin1(readFile(file).split('\n').value(1)); }

    QString m_root, m_from;
};

TEST_F(MakeUpdateTest, WritesASignedPackageAndItsManifest)
{
    const Outcome r = makeUpdate(standardArgs() << "--public-key" << m_root + "/key.pub");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    const QString out = m_root + "/out";
    QJsonParseError error;
    const QJsonObject manifest = QJsonDocument::fromJson(readFile(out + "/upd.json"), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(manifest.value("status").toString(), "200");
    EXPECT_EQ(manifest.value("version").toString(), "1.1");
    EXPECT_EQ(manifest.value("url").toString(), "http://127.0.0.1:8080/update.zip");
    EXPECT_FALSE(manifest.contains("rollout")) << "without --rollout every desk takes it";

    // "signature" carries the whole signature file; the signature is the prehashed kind ("ED").
    const QByteArray signatureFile = QByteArray::fromBase64(manifest.value("signature").toString().toLatin1());
    // Byte for byte the same file, so whoever has the manifest needs no separate download of the
    // signature.
    EXPECT_EQ(signatureFile, readFile(out + "/update.zip.minisig"));
    const QList<QByteArray> lines = signatureFile.split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("untrusted comment:"));
    EXPECT_TRUE(QByteArray::fromBase64(lines[1]).startsWith("ED"));
    // The signed version comes first, whatever the comment says after it.
    EXPECT_EQ(lines[2], "trusted comment: version:1.1 zav update 1.1");

    // The copy checked below comes from the manifest, not from the file beside the package, so it
    // proves what a reader of the manifest gets.
    EXPECT_TRUE(writeFile(m_root + "/check.minisig", signatureFile));
    // -H accepts only a prehashed signature, so one of the older kind would fail here even with
    // the right key.
    EXPECT_EQ(run("minisign", {"-V", "-H", "-q", "-P", publicKeyLine(m_root + "/key.pub"), "-m", out + "/update.zip",
                               "-x", m_root + "/check.minisig"})
                  .code,
              0);
    EXPECT_NE(run("minisign", {"-V", "-q", "-P", publicKeyLine(m_root + "/other.pub"), "-m", out + "/update.zip", "-x",
                               m_root + "/check.minisig"})
                  .code,
              0);

    // -Z1 lists the bare entry names, one on each line, so they can be compared as they are.
    const QStringList listed = QString::fromUtf8(run("unzip", {"-Z1", out + "/update.zip"}).out).split('\n', Qt::SkipEmptyParts);
    for (const char *name : {"zav", "update", "unzip.sh", "assets/loader.html", "assets/linked.txt", "settings.ini"})
        EXPECT_TRUE(listed.contains(name)) << name;
    for (const QString &name : listed) {
        EXPECT_FALSE(name.startsWith("appdata") || name.startsWith("update.zip") || name.startsWith("update.log") ||
                     name.startsWith("zav.log") || name == ".update-failed" || name == ".update-closed-early" ||
                     name.endsWith(".pdf") || name.endsWith(".lock"))
            << "machine-local file packaged: " << name.toStdString();
    }
    // Compared whole: the windowstate section is gone, and version_minor went from 0 to 1 because
    // the arguments say 1.1.
    EXPECT_EQ(run("unzip", {"-p", out + "/update.zip", "settings.ini"}).out,
              "[program]\nversion_major=1\nversion_minor=1\n");
    // For an entry stored as a link, unzip -p would print the target's path instead of this text.
    EXPECT_EQ(run("unzip", {"-p", out + "/update.zip", "assets/linked.txt"}).out, "behind a link");
}

// A phased release's share goes into the manifest as digits, as "status" does.
TEST_F(MakeUpdateTest, APhasedReleaseNamesItsShareInTheManifest)
{
    // The leading zero shows that the share is read as a decimal number and written anew: 010
    // becomes 10, neither kept as typed nor taken as octal 8.
    const Outcome r = makeUpdate(standardArgs() << "--rollout" << "010");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject manifest = QJsonDocument::fromJson(readFile(m_root + "/out/upd.json")).object();
    EXPECT_EQ(manifest.value("rollout").toString(), "10");
    EXPECT_EQ(manifest.value("version").toString(), "1.1");
}

TEST_F(MakeUpdateTest, APublishersCommentFollowsTheSignedVersion)
{
    // The star and the two spaces would change if a script expanded the comment unquoted: the star
    // into file names, the spaces into one.
    const Outcome r = makeUpdate(standardArgs("2.0") << "--comment" << "nightly *  build");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readFile(m_root + "/out/update.zip.minisig").split('\n').value(2),
              "trusted comment: version:2.0 nightly *  build");
}

TEST_F(MakeUpdateTest, PackageInstallsWithTheInstallScript)
{
    ASSERT_EQ(makeUpdate(standardArgs("2.0")).code, 0);
    const QString app = m_root + "/installed";
    // An installation at 1.0 with a window size of its own, the section the package does not
    // contain.
    EXPECT_TRUE(writeFile(app + "/settings.ini", "[program]\nversion_major=1\nversion_minor=0\n[windowstate]\nwidth=1000\nheight=700\n"));
    EXPECT_TRUE(writeFile(app + "/zav", "old", executable));
    ASSERT_TRUE(QFile::copy(ZAV_SOURCE_DIR "/updater/install/unzip.sh", app + "/unzip.sh"));
    // The script hands the install to the updater beside it.
    ASSERT_TRUE(QFile::copy(ZAV_APP_DIR "/update", app + "/update"));
    ASSERT_TRUE(QFile::copy(m_root + "/out/update.zip", app + "/update.zip"));

    // Started from another folder than the program's, so the script has to find its files by its
    // own location.
    const Outcome r = run("/bin/sh", {app + "/unzip.sh"}, m_root);
    ASSERT_EQ(r.code, 0) << readFile(app + "/update.log").toStdString();
    EXPECT_EQ(readFile(app + "/zav"), "#!/bin/sh\necho launcher\n");
    EXPECT_TRUE(QFileInfo(app + "/zav").isExecutable());
    // The installed settings are merged, not replaced: the version becomes 2.0 while the window
    // size and the order of the sections stay.
    EXPECT_EQ(readFile(app + "/settings.ini"),
              "[program]\nversion_major=2\nversion_minor=0\n[windowstate]\nwidth=1000\nheight=700\n");
}

// The standard arguments with the value after flag replaced.
QStringList replaced(QStringList args, const QString &flag, const QString &value)
{
    // The flag must be in the list: indexOf gives -1 for an absent one, and the first element
    // would be overwritten. For example --version stands at index 2, so index 3 is replaced. args
    // is a copy, so the caller's list stays as it was.
    args[args.indexOf(flag) + 1] = value;
    return args;
}

// One way to spoil the standard arguments. It is a function because the table is built before any
// fixture exists, when the test's folder is not yet known.
struct BadArguments
{
    const char *name;
    // From the standard arguments and the test's folder.
    std::function<QStringList(QStringList, const QString &)> args;
};

// Without this, GoogleTest would print the raw bytes of the struct for a failing row.
void PrintTo(const BadArguments &c, std::ostream *os)
{
    *os << c.name;
}

// Joins the fixture with the table's rows, so each row gets fresh keys and a fresh program folder.
class RefusedArguments : public MakeUpdateTest, public ::testing::WithParamInterface<BadArguments>
{
};

TEST_P(RefusedArguments, SayWhyAndWriteNoManifest)
{
    const Outcome r = makeUpdate(GetParam().args(standardArgs(), m_root));
    EXPECT_NE(r.code, 0);
    EXPECT_FALSE(r.err.isEmpty()) << "says why";
    // The test's folder started out empty, so a manifest found here could only come from the
    // refused call.
    EXPECT_FALSE(QFile::exists(m_root + "/out/upd.json"));
}

// Each row changes a single thing in arguments that otherwise succeed, so a refusal can be put
// down to that change. In the last row mid(0, 8) keeps the first four pairs and drops --out with
// its value.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedArguments,
    ::testing::Values(
        BadArguments{"version with a leading zero",
                     [](QStringList a, const QString &) { return replaced(a, "--version", "1.01"); }},
        BadArguments{"version without a minor", [](QStringList a, const QString &) { return replaced(a, "--version", "1"); }},
        BadArguments{"version with three parts",
                     [](QStringList a, const QString &) { return replaced(a, "--version", "1.1.0"); }},
        BadArguments{"url not http",
                     [](QStringList a, const QString &) { return replaced(a, "--url", "ftp://127.0.0.1/update.zip"); }},
        BadArguments{"url with a quote",
                     [](QStringList a, const QString &) { return replaced(a, "--url", "http://127.0.0.1/\"update.zip"); }},
        BadArguments{"no secret key",
                     [](QStringList a, const QString &root) { return replaced(a, "--secret-key", root + "/missing.sec"); }},
        BadArguments{"no program folder",
                     [](QStringList a, const QString &root) { return replaced(a, "--from", root + "/missing"); }},
        BadArguments{"public key that does not match",
                     [](QStringList a, const QString &root) { return a << "--public-key" << root + "/other.pub"; }},
        BadArguments{"comment naming a version of its own",
                     [](QStringList a, const QString &) { return a << "--comment" << "rebuilt version:1.0"; }},
        BadArguments{"comment of two lines",
                     [](QStringList a, const QString &) { return a << "--comment" << "one\ntwo"; }},
        BadArguments{"rollout over a hundred", [](QStringList a, const QString &) { return a << "--rollout" << "101"; }},
        BadArguments{"rollout with a percent sign",
                     [](QStringList a, const QString &) { return a << "--rollout" << "10%"; }},
        BadArguments{"rollout as a fraction", [](QStringList a, const QString &) { return a << "--rollout" << "0.5"; }},
        BadArguments{"unknown flag", [](QStringList a, const QString &) { return a << "--force"; }},
        BadArguments{"missing --out", [](QStringList a, const QString &) { return a.mid(0, 8); }}),
    NamedRows());

} // namespace
