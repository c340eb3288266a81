// Cost of the running statistics per reading, and of a span recomputed from a stored set.
#include "DisplayData.h"
#include "DmmData.h"
#include "SetStatistics.h"

#include <QElapsedTimer>

#include <cstdio>

int main()
{
    const int n = 10000000;
    SetStatistics s;
    QElapsedTimer t;
    t.start();
    // The values cycle through 1e9 plus 0, 0.001, 0.002 and 0.003, a tiny spread on a large
    // offset. The LL matters: 1000 * 9999999 does not fit a 32-bit int.
    for (int i = 0; i < n; ++i)
        s.add(1e9 + (i % 4) * 0.001, 1000LL * i);
    const double addNs = double(t.nsecsElapsed()) / n;
    // Less the offset, the exact mean is 0.0015.
    std::printf("statistics add: %.2f ns per reading (%lld readings, mean %.6f)\n", addNs,
                static_cast<long long>(s.count()), s.mean() - 1e9);

    DisplayData set(QStringLiteral("DCV_V"));
    const int stored = 1000000;
    for (int i = 0; i < stored; ++i) {
        DmmData d(QByteArray(), nullptr);
        // Evaluated as (i % 100) * 0.01, so i = 250 stores 0.5.
        d.setValue(i % 100 * 0.01);
        d.setTime(QDateTime::fromMSecsSinceEpoch(1700000000000LL + i));
        set.append(d);
    }
    // Restarted here so that filling the set is not timed.
    t.restart();
    const SetStatistics span = SetStatistics::ofSpan(set, 0, stored - 1);
    std::printf("span of %d stored readings: %.1f ms (count %lld)\n", stored,
                t.nsecsElapsed() / 1e6, static_cast<long long>(span.count()));
    return 0;
}
