// The settings file: any content is read, a value is written into it, and the file is read again.
// What was written reads back, other entries keep their values, and writing the same value again
// changes nothing.
#include "FuzzCheck.h"
#include "config/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

namespace {
struct Key
{
    QString section;
    QString key;
};

// The entries the programs use.
const Key keys[] = {
    {QStringLiteral("windowstate"), QStringLiteral("width")},
    {QStringLiteral("windowstate"), QStringLiteral("height")},
    {QStringLiteral("program"), QStringLiteral("version_major")},
    {QStringLiteral("program"), QStringLiteral("version_minor")},
};
constexpr int keyCount = int(sizeof keys / sizeof keys[0]);
constexpr int absent = -1234567;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QString settingsPath()
{
    // In memory where the system has it: every run writes the file twice.
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/zav-ini-fuzz-XXXXXX")
                                                                       : QString());
    FUZZ_CHECK(dir.isValid());
    return dir.filePath(QStringLiteral("settings.ini"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = settingsPath();
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    // Which entry is written, and what value, come from the input too.
    const int target = int(size % keyCount);
    const int value = int(uint32_t(size) * 2654435761u);

    IniFile ini(path);
    int before[keyCount];
    for (int i = 0; i < keyCount; ++i)
        before[i] = ini.readInteger(keys[i].section, keys[i].key, absent);
    // The integer rule on any text: what it takes, written as a decimal number, reads the same.
    int parsed = 0;
    if (IniFile::parseInteger(fuzz::bytes(data, size), &parsed)) {
        int again = 0;
        FUZZ_CHECK(IniFile::parseInteger(QByteArray::number(parsed), &again) && again == parsed);
    }

    FUZZ_CHECK(ini.writeInteger(keys[target].section, keys[target].key, value));
    FUZZ_CHECK(ini.error().isEmpty());
    for (int i = 0; i < keyCount; ++i)
        FUZZ_CHECK(ini.readInteger(keys[i].section, keys[i].key, absent) == (i == target ? value : before[i]));

    const QByteArray written = readAll(path);
    FUZZ_CHECK(ini.writeInteger(keys[target].section, keys[target].key, value));
    FUZZ_CHECK(readAll(path) == written);
    return 0;
}
