#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// settings.ini as an INI file: "[section]" lines and "key=value" entries. Sections
// and keys are found without regard to case; every line the programs do not know stays as it was.
// The file is read on every call, so a change by the other program is seen by the next read.
class IniFile
{
public:
    explicit IniFile(const QString &path);

    QString path() const;

    // Section and key looked up without regard to case; lines end at CR, LF or CR LF; one pair of
    // double quotes around the value is dropped; decimal or 0x/0X hex; absent or not an integer ->
    // defaultValue.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;

    // Creates the file on first write; keeps every other line as it was; section/key written in
    // lower case when new. The new content goes to a file beside it that then replaces it, so a
    // failed write never leaves a truncated file. Returns false when the file could not be
    // written; error() then holds "Unable to write to <path>".
    bool writeInteger(const QString &section, const QString &key, int value);

    QString error() const;

    // installed with every section named `section` taken out and the packaged file's sections of that
    // name put in where the first one stood (at the end when it had none); every other line stays as it
    // was. An update's settings so bring their version while the user's own entries stay. installed as
    // it is when packaged has no such section.
    static QByteArray withSectionOf(const QByteArray &installed, const QByteArray &packaged, const QString &section);

    // The integer rules on their own: optional sign and decimal digits, or 0x/0X and up to eight
    // hex digits (taken as the 32-bit pattern); surrounding blanks ignored.
    static bool parseInteger(const QByteArray &text, int *value);

private:
    struct Entry
    {
        int sectionLine = -1; // the first "[section]" line that matches, -1: none
        int keyLine = -1;     // the first matching entry of that section, -1: none
        int lastLineOfSection = -1;
    };

    QList<QByteArray> readLines(bool *exists) const;
    static QList<QByteArray> splitLines(const QByteArray &data);
    static Entry find(const QList<QByteArray> &lines, const QString &section, const QString &key);

    QString m_path;
    QString m_error;
};
