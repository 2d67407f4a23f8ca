#pragma once

#include <QString>

// What a page's notification says on the desktop. The page's words are its own, not ours: the
// desktop's notification service reads a subset of HTML in the body (links, images), so the body is
// escaped to stay text, and both are cut to a length a notification can show.
struct NotificationText
{
    QString summary;
    QString body;

    static constexpr int summaryLimit = 120;
    static constexpr int bodyLimit = 600;

    // title, message: as the page gave them; host: where the page came from, the summary when the
    // page gave no title.
    static NotificationText fromPage(const QString &title, const QString &message, const QString &host);
};
