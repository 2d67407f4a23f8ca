/*
 * Chooses the download folder from up to three sources and keeps a note of each set value it
 * passes over. forUser() gathers the home folder and the text of user-dirs.dirs, and choose()
 * tries the policy, that text and the fallback in turn, with expanded() refusing a value that does
 * not resolve to an absolute path. It only computes paths: whether the folder exists or can be
 * written is left to the caller.
 */
#include "download/DownloadFolder.h"

#include <QDir>
#include <QFile>
#include <QList>

namespace {
constexpr qint64 maxUserDirsBytes = 64 * 1024;

// "$HOME", "$HOME/x", "${HOME}/x", and with allowTilde "~" and "~/x" put on home; an absolute path
// stays. Anything else (a relative path, another variable) is not a folder we can stand behind.
std::optional<QString> expanded(const QString &value, const QString &home, bool allowTilde)
{
    QString rest;
    bool homeBased = false;
    for (const QString &prefix : {QStringLiteral("${HOME}"), QStringLiteral("$HOME")}) {
        // The slash is required so that $HOMER/x is not taken for $HOME. For home /home/u, $HOME/x
        // leaves the rest /x, and cleanPath() folds the doubled slash into /home/u/x.
        if (value == prefix || value.startsWith(prefix + QLatin1Char('/'))) {
            rest = value.mid(prefix.size());
            homeBased = true;
            break;
        }
    }
    if (!homeBased && allowTilde && (value == QLatin1String("~") || value.startsWith(QLatin1String("~/")))) {
        rest = value.mid(1);
        homeBased = true;
    }
    if (homeBased) {
        if (!QDir::isAbsolutePath(home))
            return std::nullopt;
        return QDir::cleanPath(home + QLatin1Char('/') + rest);
    }
    if (value.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(value);
    return std::nullopt;
}
} // namespace

std::optional<QString> DownloadFolder::userDirsValue(const QByteArray &userDirs)
{
    std::optional<QString> found;
    const QList<QByteArray> lines = userDirs.split('\n');
    for (const QByteArray &rawLine : lines) {
        const QByteArray line = rawLine.trimmed();
        static const QByteArray key("XDG_DOWNLOAD_DIR=");
        // The key must stand at the start of the line, so a commented-out assignment is skipped.
        if (!line.startsWith(key))
            continue;
        QByteArray value = line.mid(key.size());
        QByteArray text;
        // Double quotes with backslash escapes, as xdg-user-dirs writes it; a bare word is taken too.
        if (value.startsWith('"')) {
            bool closed = false;
            for (int i = 1; i < value.size(); ++i) {
                const char c = value.at(i);
                // A backslash takes the next character literally, so an escaped quote does not end
                // the value.
                if (c == '\\' && i + 1 < value.size()) {
                    text += value.at(++i);
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    text += c;
                }
            }
            // A broken line leaves an earlier good value standing.
            if (!closed)
                continue;
        } else {
            const int space = value.indexOf(' ');
            text = space < 0 ? value : value.left(space);
        }
        // The shell would take the last assignment.
        found = QString::fromUtf8(text);
    }
    return found;
}

DownloadFolder::Choice DownloadFolder::choose(const std::optional<QString> &policyValue, const QString &home,
                                              const QByteArray &userDirs)
{
    QStringList notes;
    if (policyValue) {
        const QString value = policyValue->trimmed();
        if (const auto path = expanded(value, home, true))
            return {*path, Source::Policy, {}};
        notes << QStringLiteral("the policy's download_folder is not an absolute path and is ignored");
    }
    if (const auto value = userDirsValue(userDirs)) {
        // The tilde is refused here, since a shell does not expand it inside quotes. A note about
        // the policy travels with this result, so it can reach the log even though a folder was
        // found.
        if (const auto path = expanded(*value, home, false))
            return {*path, Source::UserDirs, notes.join(QStringLiteral("; "))};
        notes << QStringLiteral("user-dirs.dirs names no usable download folder");
    }
    return {QDir::cleanPath(home + QStringLiteral("/Downloads")), Source::Fallback, notes.join(QStringLiteral("; "))};
}

DownloadFolder::Choice DownloadFolder::forUser(const std::optional<QString> &policyValue, const QProcessEnvironment &env)
{
    QString home = env.value(QStringLiteral("HOME"));
    // A relative or missing HOME would make the paths built on it depend on the working directory.
    if (!QDir::isAbsolutePath(home))
        home = QDir::homePath();
    QString config = env.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (!QDir::isAbsolutePath(config))
        config = home + QStringLiteral("/.config");
    QFile file(config + QStringLiteral("/user-dirs.dirs"));
    // A file that cannot be opened reads as empty, which leads on to the fallback without adding a
    // note.
    const QByteArray userDirs = file.open(QIODevice::ReadOnly) ? file.read(maxUserDirsBytes) : QByteArray();
    return choose(policyValue, home, userDirs);
}
