#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

// The administrator's policy for every user of the machine: /etc/zav/policy.ini, in the ini form
//
//     [updates]
//     enabled=false                  ; the updater asks no manifest and ends
//     pin=1.4                        ; never offer another version
//     block=1.5,1.6                  ; never offer these
//     [endpoints]
//     ZAV_UPDATE_MANIFEST_URL=https://updates.example.com/upd.json   ; wins over the variable
//     [navigation]
//     allowed_hosts=idp.example.com, sso.example.org     ; pins ZAV_ALLOWED_HOSTS
//     [browser]
//     download_folder=/srv/exports                       ; what the window gives pages, key by key
//     [network]
//     proxy_pac_url=https://wpad.example.com/proxy.pac   ; or proxy=proxy.example.com:3128 with
//     no_proxy=intranet.example.com                      ; the hosts that bypass it
//     [report]
//     url=https://reports.example.com/zav                ; where a failed update is reported
//
// A user must not be able to write it, or it would steer nothing: it is read only when it is a plain
// file owned by root, not writable by group or others, in a folder that is the same. Otherwise it is
// ignored, and the log says why.
class Policy
{
public:
    static inline const QString systemPath = QStringLiteral("/etc/zav/policy.ini");
    // The tests' own policy file. Honoured only where the machine has no policy file at all (nothing
    // to escape then: it can only say what the user's own variables could) and only when it passes
    // the same ownership checks as the real one.
    static inline const char *testPathVariable = "ZAV_TEST_POLICY_FILE";

    // What stat() says of the file or of its folder.
    struct FileFacts
    {
        bool exists = false;
        uid_t owner = 0;
        mode_t mode = 0;
        static FileFacts of(const QString &path);
    };

    enum class Standing {
        Missing,        // no policy: nothing is steered
        Trusted,        // read and applied
        NotAFile,       // a link, a folder, a device...
        NotOwnedByRoot, // the file or its folder
        WritableByOthers, // the file or its folder, by group or others
        Unreadable,
    };
    // owner: the uid the file and its folder must belong to; root but in the tests.
    static Standing judge(const FileFacts &file, const FileFacts &folder, uid_t owner = 0);
    static QString describe(Standing standing);

    // The text of a policy file. Every line that cannot be used is a problem, kept for the log.
    static Policy parse(const QByteArray &text);

    // The policy at path, when it stands; else an empty one. Its log lines say which.
    static Policy loadFrom(const QString &path, uid_t owner = 0);
    // The machine's policy (see testPathVariable).
    static Policy load(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

    QString path() const { return m_path; }
    Standing standing() const { return m_standing; }
    bool updatesEnabled() const { return m_updatesEnabled; }
    // [updates] pin and block, as written (the updater judges their form): the one version that may
    // be offered, empty when none is pinned; the versions never offered.
    const QString &pinnedVersion() const { return m_pinnedVersion; }
    const QStringList &blockedVersions() const { return m_blockedVersions; }
    // [report] url: where the updater posts a rollback or a failed install; empty: nothing is sent.
    const QString &reportUrl() const { return m_reportUrl; }
    // Variable name -> value, for the ZAV_* settings the policy pins.
    const QMap<QString, QString> &endpoints() const { return m_endpoints; }
    // The hosts pages may be opened on; nothing when the policy does not limit them.
    const std::optional<QStringList> &allowedHosts() const { return m_allowedHosts; }
    // The settings of the window's browser features ([browser]), each key as written; a key the
    // program does not know is ignored and logged.
    std::optional<QString> browserSetting(const QString &key) const;
    static const QStringList &browserKeys();
    // Where requests find their proxy ([network]: proxy_pac_url, proxy, no_proxy), as written; see
    // ProxySetup for what they mean and how they are checked.
    std::optional<QString> networkSetting(const QString &key) const;
    static const QStringList &networkKeys();
    // Writes to the program's log what loading and reading found: the standing, each value taken,
    // each line ignored.
    void writeToLog() const;

    // Puts the pinned values into this process's environment, over the user's, before anything reads
    // them: the same checks then apply to them, and programs started from here see them too. The
    // allowed hosts go into ZAV_ALLOWED_HOSTS, over an [endpoints] value of that name.
    void applyEndpoints() const;

    // A refusal of a setting at start, with the policy named when the value came from it.
    QString attribute(const QString &refusal) const;

    // The variables [endpoints] may set.
    static const QStringList &endpointVariables();

private:
    QString m_path;
    Standing m_standing = Standing::Missing;
    bool m_updatesEnabled = true;
    QString m_pinnedVersion;
    QStringList m_blockedVersions;
    QString m_reportUrl;
    QMap<QString, QString> m_endpoints;
    std::optional<QStringList> m_allowedHosts;
    QMap<QString, QString> m_browser;
    QMap<QString, QString> m_network;
    QStringList m_logLines;
};
