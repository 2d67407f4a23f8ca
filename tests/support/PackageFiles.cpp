/*
 * Builds zip packages through a Python script and turns a folder into a map that tests can
 * compare. writeZip() passes the entries as JSON on the script's standard input; snapshot() walks
 * the folder and stores one or two map entries for each path.
 */
#include "PackageFiles.h"

#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

bool writeZip(const QString &file, const QList<Entry> &entries)
{
    QJsonArray list;
    for (const Entry &e : entries)
        list.append(QJsonObject{{"name", e.name},
                                {"content", QString::fromLatin1(e.content.toBase64())},
                                {"mode", e.mode},
                                {"symlink", e.symlink},
                                {"source", e.source}});
    // The upper 16 bits of external_attr hold the Unix file type and mode, which create_system 3
    // marks as Unix. A link with mode 0777 gives 0o120777 << 16; a name ending in "/" becomes a
    // folder. Contents come as base64 because JSON strings cannot carry arbitrary bytes.
    static const char *script = R"(
import base64, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for e in json.loads(sys.stdin.read()):
        info = zipfile.ZipInfo(e["name"])
        kind = 0o120000 if e["symlink"] else (0o040000 if e["name"].endswith("/") else 0o100000)
        info.external_attr = (kind | e["mode"]) << 16
        info.create_system = 3
        if e["source"]:
            with open(e["source"], "rb") as f:
                z.writestr(info, f.read())
        else:
            z.writestr(info, base64.b64decode(e["content"]))
)";
    QProcess python;
    python.start("python3", {"-c", script, file});
    python.write(QJsonDocument(list).toJson());
    // The script reads to the end of its input and would wait forever if the channel stayed open.
    python.closeWriteChannel();
    return python.waitForFinished(30000) && python.exitCode() == 0;
}

QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(dir).relativeFilePath(path);
        // Compared with the whole relative path, so a log of the same name in a subfolder is still
        // included.
        if (rel == "update.log" || rel == "zav.log")
            continue;
        const QFileInfo info(path);
        // Links are tested first, since isDir() follows them and would report a link to a folder
        // as "<dir>".
        files[rel] = info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8()
                     : info.isDir()   ? QByteArray("<dir>")
                                      : readFile(path);
        // For a link, permissions() would describe its target. The number is Qt's flags in hex,
        // not the octal mode: a 0644 file of the current user gives "6644".
        if (!info.isSymLink())
            files[rel + " (mode)"] = QByteArray::number(int(info.permissions()), 16);
    }
    return files;
}
