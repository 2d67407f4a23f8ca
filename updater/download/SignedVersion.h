#pragma once

#include <QByteArray>
#include <QString>

// Which version a package's signature vouches for, read from its trusted comment, so that a package
// signed for one version cannot be offered as another (an old, vulnerable release served as the new
// one, say).
//
// The trusted comment is words separated by spaces or tabs. A word "version:MAJOR.MINOR" (decimal,
// no leading zeros: "version:1.1") names the signed version; tools/make-update writes it first, and
// whatever else the publisher adds follows. More than one such word, or one with another form, is
// refused. Packages signed before the word existed carry none: they are taken as long as their
// comment does not name another version in the form make-update then wrote ("zav update MAJOR.MINOR").
class SignedVersion
{
public:
    enum class Verdict {
        Matches,  // the comment names the offered version
        Unnamed,  // an older package whose comment names no version: taken
        Differs,  // the comment names another version
        Malformed // a version word of the wrong form, or more than one
    };

    struct Result
    {
        Verdict verdict = Verdict::Malformed;
        QString signedVersion; // the version the comment names; empty when it names none
        bool accepted() const { return verdict == Verdict::Matches || verdict == Verdict::Unnamed; }
    };

    static Result check(const QByteArray &trustedComment, const QString &offeredVersion);

    // The word make-update writes: "version:" and the version.
    static QString word(const QString &version);
    static bool isVersionForm(const QString &text);
};
