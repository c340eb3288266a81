#pragma once

#include <cstdio>
#include <cstdlib>

// A property every input must keep; a broken one ends the run like a crash, so that the
// fuzzer keeps the input and the replay test fails on it.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond);       \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// Reads the input front to back; every read past the end gives zeros.
class FuzzInput
{
public:
    FuzzInput(const unsigned char *data, size_t size)
        : data(data)
        , size(size)
    {
    }

    bool atEnd() const { return pos >= size; }
    unsigned char byte() { return pos < size ? data[pos++] : 0; }
    unsigned u16()
    {
        const unsigned hi = byte();
        return (hi << 8) | byte();
    }
    // Up to `n` bytes (fewer at the end of the input).
    const char *take(size_t n, size_t *got)
    {
        const size_t left = pos < size ? size - pos : 0;
        *got = n < left ? n : left;
        const char *p = reinterpret_cast<const char *>(data + pos);
        pos += *got;
        return p;
    }
    // Everything not read yet.
    const char *rest(size_t *got) { return take(size, got); }

private:
    const unsigned char *data;
    size_t size;
    size_t pos = 0;
};
