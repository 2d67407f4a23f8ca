/*
 * Writes a settings.ini with known bytes to disk, reads it back with InstalledVersion::read and
 * compares the version text with the one the case expects. Cases run in one process share the same
 * path, so each run starts by emptying its folder.
 */
#include "config/InstalledVersion.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {
struct SettingsCase
{
    const char *name;
    const char *content; // nullptr: no settings.ini
    const char *expected;
};

void PrintTo(const SettingsCase &c, std::ostream *os)
{
    *os << c.name;
}

class InstalledVersionTable : public ::testing::TestWithParam<SettingsCase>
{
};

} // namespace

TEST_P(InstalledVersionTable, ReadsTheInstalledVersion)
{
    const QString dir = QStringLiteral(ZAV_TEST_WORK_DIR "/installedversion-%1").arg(QCoreApplication::applicationPid());
    // Without this, a settings.ini left by another case would still be there for "no file", which
    // writes none and expects 0.0.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QString path = dir + "/settings.ini";
    // The file object lives only inside this block: its destructor closes it, which flushes the
    // bytes before read() looks at the path.
    if (GetParam().content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().content);
    }
    EXPECT_EQ(InstalledVersion::read(path).text(), QString::fromUtf8(GetParam().expected));
}

// Numbers are parsed, not copied: 05 gives 5, 0x0c gives 12 and a missing minor gives 0.
INSTANTIATE_TEST_SUITE_P(
    Settings, InstalledVersionTable,
    ::testing::Values(SettingsCase{"no file", nullptr, "0.0"},
                      SettingsCase{"both keys", "[program]\nversion_major=1\nversion_minor=5\n", "1.5"},
                      SettingsCase{"leading zero dropped", "[program]\nversion_major=01\nversion_minor=05\n",
                                   "1.5"},
                      SettingsCase{"minor missing", "[program]\nversion_major=2\n[windowstate]\nwidth=800\n",
                                   "2.0"},
                      SettingsCase{"names in any case, hex", "[Program]\nVersion_Major=1\nversion_minor=0x0c\n",
                                   "1.12"},
                      SettingsCase{"negative and hex", "[Program]\nVersion_Major=-1\nversion_minor=0x10\n",
                                   "-1.16"},
                      SettingsCase{"only the window section", "[windowstate]\nwidth=800\nheight=600\n", "0.0"}),
    NamedRows());
