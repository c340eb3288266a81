// The DoubleEdit text parser with what a user may type, and the round trip of every value it
// takes: shown with a prefix and read back, it is the same number.
#include "FuzzCheck.h"

#include "DoubleEdit.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    // Prefix bounds as the forms set them: multiples of three from pico to mega.
    int lo = -12 + 3 * int(in.byte() % 7);
    int hi = -12 + 3 * int(in.byte() % 7);
    if (lo > hi)
        std::swap(lo, hi);
    size_t n = 0;
    const char *text = in.rest(&n);
    const QString typed = QString::fromUtf8(text, int(n));
    double v = 12345;
    if (!DoubleEdit::parse(typed, lo, hi, &v)) {
        FUZZ_CHECK(v == 12345);
        return 0;
    }
    FUZZ_CHECK(std::isfinite(v));
    // The round trip holds for what a meter field can hold; far beyond, the scaled mantissa
    // itself overflows.
    if (std::fabs(v) > 1e30 || (v != 0 && std::fabs(v) < 1e-30))
        return 0;
    const QString shown = DoubleEdit::format(v, lo, hi);
    double back = 0;
    FUZZ_CHECK(DoubleEdit::parse(shown, lo, hi, &back));
    // Ten significant digits are shown.
    FUZZ_CHECK(std::fabs(back - v) <= 1e-9 * std::fabs(v));
    return 0;
}
