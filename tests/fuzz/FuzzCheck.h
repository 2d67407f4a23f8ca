#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken invariant ends the run the way a crash does, in release builds too, so libFuzzer keeps
// the input and the replay test fails on it.
#define FUZZ_CHECK(condition)                                                                          \
    do {                                                                                               \
        if (!(condition)) {                                                                            \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                              \
        }                                                                                              \
    } while (false)

namespace fuzz {
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Splits an input into a first line and the rest, for targets that take two values.
inline void splitFirstLine(const QByteArray &input, QByteArray *first, QByteArray *rest)
{
    const qsizetype newline = input.indexOf('\n');
    *first = newline < 0 ? input : input.left(newline);
    *rest = newline < 0 ? QByteArray() : input.mid(newline + 1);
}
} // namespace fuzz
