// The catalogue lookup with what a meter may report: a function name, a sub-function and a
// range value, each from outside.
#include "FuzzCheck.h"

#include "FunInfo.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Built once and kept for the whole run.
    static const QList<FunInfo *> &catalogue = *new QList<FunInfo *>(buildFunctionCatalogue());
    FuzzInput in(data, size);
    const unsigned flags = in.byte();
    double value = 0;
    size_t n = 0;
    const char *raw = in.take(sizeof value, &n);
    std::memcpy(&value, raw, n);
    // "NAME:SUB", or "NAME" alone.
    const char *text = in.rest(&n);
    const QString reported = QString::fromLatin1(text, int(n));
    const int colon = reported.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? reported : reported.left(colon);
    const QString sub = colon < 0 ? QString() : reported.mid(colon + 1);

    FunInfo *out = nullptr;
    const bool checkRange = flags & 1;
    const bool found = findFunInfo(catalogue, name, sub, value, out, checkRange, flags & 2);
    if (!found) {
        FUZZ_CHECK(out == nullptr);
        return 0;
    }
    FUZZ_CHECK(catalogue.contains(out));
    FUZZ_CHECK(out->scpiName == name && out->scpiSub == sub);
    // Without the range check the lowest range of the function is the answer.
    if (!checkRange) {
        for (FunInfo *fi : catalogue) {
            if (fi->scpiName == name && fi->scpiSub == sub) {
                FUZZ_CHECK(fi == out);
                break;
            }
        }
    }
    // A 0.2 range moves its exponent with scale math; nothing else may change it.
    FUZZ_CHECK(out->exponent >= -6 && out->exponent <= 12);
    return 0;
}
