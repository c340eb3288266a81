// The driver's reply decoder and reading parser: a run of replies, each decoded against one
// of the commands the driver sends, with the current function and scale math set per reply.
#include "FuzzCheck.h"

#include "DmmData.h"
#include "Zerlin.h"

#include <QLoggingCategory>
#include <QSet>

#include <cmath>
#include <mutex>

namespace {

class FuzzDriver : public Zerlin
{
public:
    void setCurrent(FunInfo *fi) { current = fi; }
    void setScaleMath(bool on)
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        state.scaleState = on;
    }
    void setPendingCommand(const QString &text) { queue.setPending(text); }
    QString pending() const { return queue.pending().text; }
};

// Every command the driver can have pending, as it writes them.
QStringList allCommands()
{
    FuzzDriver z;
    QSet<QString> seen;
    QStringList out;
    auto add = [&](const QString &c) {
        QString text = c;
        if (!text.endsWith(QLatin1Char('\n')))
            text.append(QLatin1Char('\n'));
        if (!seen.contains(text)) {
            seen.insert(text);
            out.append(text);
        }
    };
    for (FunInfo *fi : z.functions()) {
        z.setFunction(fi);
        z.setRange(fi);
        z.setRangeAuto(fi, true);
        z.queryRangeAuto(fi);
        z.queryFunctionSettings(fi);
        z.setNplc(1, fi);
        z.queryNplc(fi);
        z.setTerminal(fi, QStringLiteral("3A"));
        z.queryTerminal(fi);
        z.setTempSensor(fi);
        z.setRtdResistance(fi, 100);
        // The worker's range query goes straight to the link; without one it stays pending.
        if (z.queryRange(fi) || !z.pending().isEmpty())
            add(z.pending());
    }
    z.queryConf();
    z.setImpAuto(true);
    z.setTempUnit(QStringLiteral("C"));
    z.setTcType(QStringLiteral("K"));
    z.setRjunType(QStringLiteral("INT"));
    z.setRjunOffsetAdj(0.5);
    z.setRjun(23);
    z.setContBeep(true);
    z.setContThreshold(10);
    z.setStatisticsState(true);
    z.queryStatisticsState();
    z.clearStatistics();
    z.setLimitState(true);
    z.queryLimitState();
    z.setLimitLower(-1);
    z.queryLimitLower();
    z.setLimitUpper(1);
    z.queryLimitUpper();
    z.clearLimits();
    z.setScaleState(true);
    z.queryScaleState();
    z.setScaleFunction(QStringLiteral("DB"));
    z.queryScaleFunction();
    z.setDbRef(1);
    z.queryDbRef();
    z.setDbmRef(600);
    z.queryDbmRef();
    z.setRelState(true);
    z.queryRelState();
    z.setRelData(1);
    z.queryRelData();
    z.sendUnremote();
    for (const QString &c : z.queuedCommands())
        add(c);
    add(QStringLiteral("READ?\n"));
    return out;
}

QStringList commands;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("zerlin.driver.debug=false\n*.debug=false"));
    commands = allCommands();
    return 0;
}

// Steps of four parts: command index, function index (0x40: scale math on; an index past the
// catalogue keeps the function the decoder left), reply length, reply bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    FuzzDriver z;
    z.setSampleRate(0);
    const QList<FunInfo *> catalogue = z.functions();
    int readings = 0;
    QObject::connect(&z, &Dmm::display, [&](const DmmData *d) {
        ++readings;
        FUZZ_CHECK(d->fun() == z.currentFunction());
        FUZZ_CHECK(!d->text().isEmpty());
        FUZZ_CHECK(std::isfinite(d->value()));
        delete d;
    });
    while (!in.atEnd()) {
        const QString &cmd = commands.at(in.byte() % commands.size());
        const unsigned f = in.byte();
        if (int(f & 0x3f) < catalogue.size())
            z.setCurrent(catalogue.at(int(f & 0x3f)));
        z.setScaleMath(f & 0x40);
        size_t n = 0;
        const char *reply = in.take(in.byte(), &n);
        z.setPendingCommand(cmd);
        z.decodeFrame(QByteArray(reply, int(n)));
        // The function the decoder settles on always comes from the catalogue.
        FUZZ_CHECK(!z.currentFunction()
                   || catalogue.contains(const_cast<FunInfo *>(z.currentFunction())));
    }
    (void)readings;
    return 0;
}
