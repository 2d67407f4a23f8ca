/*
 * Maps a desk id to a bucket from 0 to 9999; the arithmetic is unsigned, so no remainder is
 * negative.
 */
#include "rollout/DeskBucket.h"

#include <QCryptographicHash>

int DeskBucket::of(const QString &deskId)
{
    const QByteArray digest = QCryptographicHash::hash(deskId.toUtf8(), QCryptographicHash::Sha256);
    const auto byte = [&digest](int i) { return quint32(quint8(digest.at(i))); };
    const quint32 first = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    return int(first % count);
}
