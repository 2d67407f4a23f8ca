#pragma once

#include <QString>

// Where a desk stands in a phased release: its id hashed into one of 10,000 buckets with a fixed
// hash (SHA-256; not a per-process seeded one), so a desk keeps its bucket for ever and a share that
// grows only adds desks.
class DeskBucket
{
public:
    static constexpr int count = 10000;

    // The first 4 bytes of the id's SHA-256, big-endian, modulo count.
    static int of(const QString &deskId);
    // Whether a desk in bucket takes a release open to percent (0-100) of the desks.
    static bool isWithin(int bucket, int percent) { return bucket < percent * (count / 100); }
};
