#pragma once

#include "SimSignal.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// The meter's measurement functions, as selected with FUNC.
enum class SimFunction {
    VoltDc,
    VoltAc,
    CurrDc,
    CurrAc,
    Res,
    FRes,
    Cap,
    Temp,
    Cont,
    Diod,
    Freq,
    Per
};
constexpr int SimFunctionCount = 12;

// What the meter does with one command line.
struct SimReply
{
    enum Action {
        None,  // setter, or a query that goes unanswered (error, or the stop fault)
        Reply, // `text` (without line feed) after `delayMs`
        Drop   // the link is to be dropped now (fault)
    };
    Action action = None;
    QByteArray text;
    int delayMs = 0;
};

// Statistics of the readings taken while statistics math is on.
struct SimStatistics
{
    int count = 0;
    double min = 0;
    double max = 0;
    double sum = 0;
    double sumSquares = 0;
};

// Everything the meter remembers; *RST brings it back to these defaults.
struct SimMeterState
{
    SimFunction function = SimFunction::VoltDc;
    std::array<int, SimFunctionCount> rangeIndex{};
    std::array<bool, SimFunctionCount> autoRange{};
    std::array<int, SimFunctionCount> rate{}; // 0 SLOW, 1 MEDIUM, 2 FAST
    bool impAuto = false;
    bool terminal10A = false;
    QString sensor = QStringLiteral("RTD"); // RTD, FRTD, THER, FTH or TC
    char tempUnit = 'C';
    double rtdR0 = 100;
    double frtdR0 = 100;
    QString tcType = QStringLiteral("K");
    QString rjunType = QStringLiteral("INT");
    double rjunOffsetAdj = 0;
    double rjun = 23;
    bool contBeep = true;
    int contThreshold = 50;
    bool statistics = false;
    SimStatistics stats;
    bool limit = false;
    double limitLower = 0;
    double limitUpper = 0;
    int limitFailures = 0;
    bool scale = false;
    QString scaleFunction = QStringLiteral("DB");
    double dbRef = 0;
    double dbmRef = 600;
    bool rel = false;
    double relData = 0;
    bool remote = false;
    QList<QPair<int, QString>> errors;
};

// The simulated meter: parses SCPI command lines, keeps the meter state, produces readings from
// configurable signals and answers in the meter's reply forms. One model serves every front end;
// it is not thread-safe and lives on the thread of its front ends.
class SimMeter
{
public:
    explicit SimMeter(std::uint64_t seed = 1);

    // One command line (without its line feed; several commands may be joined with ';').
    SimReply process(const QByteArray &line);

    // *RST: default settings; signals, seed and faults stay.
    void reset();
    const SimMeterState &state() const { return st; }

    // Signals: name is a function as FUNC takes it ("VOLT:DC", "RES", "TEMP", "FREQ", ...)
    // or "INPUT" (the AC voltage at the frequency/period input). Temperatures are in degrees C.
    bool setSignal(const QString &name, const SimSignalShape &shape);
    static QStringList signalNames();
    void setSeed(std::uint64_t seed);
    // Initial function, as FUNC takes it, or "TC" / "TEMP:<sensor>" for a temperature sensor.
    bool selectFunction(const QString &name);

    // Pacing and faults. A count of N means "after N commands"; -1 turns the fault off.
    void setPacing(bool realistic) { pacing = realistic; }
    void setLatency(int ms) { latencyMs = qMax(0, ms); }
    void setStopAfter(int n) { stopAfter = n; }
    void setGarbageAfter(int n) { garbageAfter = n; }
    void setLateAfter(int n, int ms)
    {
        lateAfter = n;
        lateMs = qMax(0, ms);
    }
    void setDropAfter(int n) { dropAfter = n; }
    // With a period P > 0 the stop, garbage and late faults repeat: the commands they count
    // start from zero again every P commands (the drop fault counts per link anyway).
    void setFaultPeriod(int p) { faultPeriod = qMax(0, p); }
    // The link was dropped or reopened: the drop fault counts again from zero.
    void linkReset();
    int commandCount() const { return commands; }
    // Readings answered to READ? or MEAS? (not the ones held back or replaced by garbage).
    int readingsSent() const { return readings; }

    void setVerbose(bool on) { verbose = on; }

    // Function and range tables of the meter.
    static QString functionName(SimFunction f); // "VOLT:DC", ..., as CONF? reports it
    static const QVector<double> &ranges(SimFunction f);
    double currentRange(SimFunction f) const;
    // Reading text as sent: "+1.23456E-02", "9.9E+37", "-9.9E+41".
    static QByteArray formatReading(double v);
    static QByteArray formatNumber(double v);

private:
    SimReply processOne(const QByteArray &command, bool *tookReading);
    QByteArray execute(const QString &header, const QByteArray &arg, bool query, bool *ok);
    QByteArray rangeCommand(SimFunction f, const QString &rest, const QByteArray &arg, bool query,
                            bool *ok);
    QByteArray mathCommand(const QString &h, const QByteArray &arg, bool query, bool *ok);
    QByteArray tempCommand(const QString &h, const QByteArray &arg, bool query, bool *ok);
    QByteArray confText();
    QByteArray measure();
    void autoRangeFor(SimFunction f, double magnitude);
    void allowedRanges(SimFunction f, int *lo, int *hi) const;
    int signalIndexFor(SimFunction f) const;
    void pushError(int code, const QString &text);
    int readingTimeMs() const;
    QByteArray garbage();
    void log(const char *dir, const QByteArray &text, int delayMs = 0) const;

    SimMeterState st;
    std::uint64_t seed;
    QVector<SimSignalShape> shapes; // one per signal name
    QVector<SimSignal> signalList;
    SimRandom garbageRng;
    bool pacing = false;
    int latencyMs = 0;
    int stopAfter = -1;
    int garbageAfter = -1;
    int lateAfter = -1;
    int lateMs = 5000;
    int dropAfter = -1;
    int faultPeriod = 0;
    int commands = 0;
    int readings = 0;
    int linkCommands = 0;
    bool verbose = false;
};
