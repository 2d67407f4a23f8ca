/*
 * Collapses white space in a page's words, shortens them and escapes the body.
 */
#include "permission/NotificationText.h"

namespace {
QString cut(const QString &text, int limit)
{
    const QString simplified = text.simplified();
    if (simplified.size() <= limit)
        return simplified;
    // The ellipsis counts towards the limit: 700 characters become 599 plus one, 600 in all.
    return simplified.left(limit - 1) + QChar(0x2026);
}
} // namespace

NotificationText NotificationText::fromPage(const QString &title, const QString &message, const QString &host)
{
    const QString summary = cut(title, summaryLimit);
    // Escaped after the cut, so no entity is split; the escaped body may be longer than bodyLimit.
    return NotificationText{summary.isEmpty() ? host : summary, cut(message, bodyLimit).toHtmlEscaped()};
}
