/*
 * Simulates a multimeter that is driven by text commands, one line at a time. A line enters
 * through process, which splits it at semicolons, has processOne and execute carry out each part,
 * and then applies the configured faults and delays to the joined reply. Settings live in one
 * shared state, st, which the range, temperature and math commands edit and which measure reads
 * when it turns a signal value into a reading. Signals are built from shapes and a seed, so
 * setSeed must fill them before a reading is taken. Failed commands are not answered; they leave
 * an entry in the error queue.
 */
#include "SimMeter.h"

#include <QHash>

#include <cmath>
#include <cstdio>

namespace {

constexpr double OverRange = 1.2; // readings up to 120 % of the range are shown
constexpr double DownRange = 0.9; // auto range steps down below 90 % of the lower range
// These texts replace a number when a reading cannot be shown. The third is for frequency and
// period, when the voltage at their input is over range.
const QByteArray OverloadText("9.9E+37");
const QByteArray NegOverloadText("-9.9E+37");
const QByteArray InputOverloadText("-9.9E+41");

int fi(SimFunction f)
{
    return int(f);
}

// The order must follow SimFunction, since the index is converted to and from the enum. The shapes
// and signals use the same index, with one more entry, INPUT, after the last function.
const char *const functionNames[SimFunctionCount]
    = {"VOLT:DC", "VOLT:AC", "CURR:DC", "CURR:AC", "RES",  "FRES",
       "CAP",     "TEMP",    "CONT",    "DIOD",    "FREQ", "PER"};

// Long forms of the keywords the meter knows, with the short form they stand for.
const QHash<QString, QString> &longForms()
{
    static const QHash<QString, QString> map = {
        {"VOLTAGE", "VOLT"},     {"CURRENT", "CURR"},    {"RESISTANCE", "RES"},
        {"FRESISTANCE", "FRES"}, {"CAPACITANCE", "CAP"}, {"TEMPERATURE", "TEMP"},
        {"CONTINUITY", "CONT"},  {"DIODE", "DIOD"},      {"FREQUENCY", "FREQ"},
        {"PERIOD", "PER"},       {"RANGE", "RANG"},      {"NPLCYCLES", "NPLC"},
        {"IMPEDANCE", "IMP"},    {"TERMINALS", "TERM"},  {"TRANSDUCER", "TRAN"},
        {"RJUNCTION", "RJUN"},   {"OFFSET", "OFFS"},     {"ADJUST", "ADJ"},
        {"THRESHOLD", "THR"},    {"VALUE", "VAL"},       {"BEEPER", "BEEP"},
        {"STATE", "STAT"},       {"CALCULATE", "CALC"},  {"AVERAGE", "AVER"},
        {"CLEAR", "CLE"},        {"LIMIT", "LIM"},       {"LOWER", "LOW"},
        {"UPPER", "UPP"},        {"SCALE", "SCAL"},      {"FUNCTION", "FUNC"},
        {"REFERENCE", "REF"},    {"RELATIVE", "RELAT"},  {"CONFIGURE", "CONF"},
        {"MEASURE", "MEAS"},     {"FETCH", "FETC"},      {"SYSTEM", "SYST"},
        {"ERROR", "ERR"},        {"MINIMUM", "MIN"},     {"MAXIMUM", "MAX"},
        {"COUNT", "COUN"},       {"SDEVIATION", "SDEV"}, {"SENSE", "SENS"},
        {"FAILURES", "FAIL"},
    };
    return map;
}

// Upper-cases the header and turns every long-form node into its short form.
QString normaliseHeader(const QByteArray &raw)
{
    QString h = QString::fromLatin1(raw).toUpper();
    // The question mark comes off first so that the last node can be found in the table, and goes
    // back at the end: ":SENSE:VOLTAGE:DC:RANGE?" becomes "VOLT:DC:RANG?". Nodes the table does
    // not know pass unchanged.
    const bool query = h.endsWith(QLatin1Char('?'));
    if (query)
        h.chop(1);
    if (h.startsWith(QLatin1Char(':')))
        h.remove(0, 1);
    QStringList nodes = h.split(QLatin1Char(':'));
    for (QString &n : nodes) {
        const auto it = longForms().constFind(n);
        if (it != longForms().constEnd())
            n = it.value();
    }
    // The leading SENS is optional and is dropped here, after shortening, so that SENSE is caught
    // as well.
    if (nodes.size() > 1 && nodes.first() == QLatin1String("SENS"))
        nodes.removeFirst();
    h = nodes.join(QLatin1Char(':'));
    return query ? h + QLatin1Char('?') : h;
}

// Leaves *out alone on failure. Callers rely on this when they pass a field of st directly.
bool parseBool(const QByteArray &arg, bool *out)
{
    const QByteArray a = arg.trimmed().toUpper();
    if (a == "1" || a == "ON") {
        *out = true;
        return true;
    }
    if (a == "0" || a == "OFF") {
        *out = false;
        return true;
    }
    return false;
}

bool parseDouble(const QByteArray &arg, double *out)
{
    bool ok = false;
    const double v = arg.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// Removes one pair of quotes, and only if both ends carry the same kind. A single quote character
// on its own is left in place and then fails as a value.
QByteArray unquote(const QByteArray &arg)
{
    QByteArray a = arg.trimmed();
    if (a.size() >= 2 && (a.startsWith('"') || a.startsWith('\'')) && a.endsWith(a.at(0)))
        a = a.mid(1, a.size() - 2).trimmed();
    return a;
}

QByteArray flag(bool b)
{
    return b ? QByteArray("1") : QByteArray("0");
}

SimSignalShape constant(double level, double noise)
{
    SimSignalShape s;
    s.level = level;
    s.noise = noise;
    return s;
}

} // namespace

// The steps depend on each other: setSeed builds the signals from the shapes, and reset picks the
// ranges from the levels of the same shapes. The shapes stand in the order of signalNames, with
// INPUT last.
SimMeter::SimMeter(std::uint64_t seedValue)
    : seed(seedValue)
    , garbageRng(seedValue)
{
    shapes = {constant(1.23456, 1e-4), constant(0.5, 5e-5),  constant(0.0123, 1e-6),
             constant(0.005, 1e-6),   constant(4700, 0.5),  constant(100, 0.01),
             constant(1e-7, 1e-10),   constant(23.5, 0.05), constant(0.5, 0.05),
             constant(0.62, 5e-4),    constant(1000, 0.05), constant(0.001, 1e-8),
             constant(1.0, 1e-3)};
    setSeed(seedValue);
    reset();
}

QStringList SimMeter::signalNames()
{
    QStringList names;
    for (const char *n : functionNames)
        names << QString::fromLatin1(n);
    names << QStringLiteral("INPUT");
    return names;
}

// Rebuilds every signal from its shape, so all sequences start again. Each signal gets its own
// seed: with s = 2 the first three are 2000006, 2000007 and 2000008. Garbage text draws from a
// separate generator, so a garbage fault does not shift the readings.
void SimMeter::setSeed(std::uint64_t s)
{
    seed = s;
    garbageRng.reseed(s ^ 0xA5A5A5A5ull);
    signalList.clear();
    for (int i = 0; i < shapes.size(); ++i)
        signalList.append(SimSignal(shapes.at(i), s * 1000003ull + std::uint64_t(i)));
}

// Accepts the names from signalNames and a few short ones, in any case, and returns false for
// others without changing anything. Only the named signal is rebuilt; the rest continue where they
// were.
bool SimMeter::setSignal(const QString &name, const SimSignalShape &shape)
{
    QString n = name.trimmed().toUpper();
    if (n == QLatin1String("VOLT"))
        n = QStringLiteral("VOLT:DC");
    else if (n == QLatin1String("CURR"))
        n = QStringLiteral("CURR:DC");
    else if (n == QLatin1String("TC"))
        n = QStringLiteral("TEMP");
    const int i = signalNames().indexOf(n);
    if (i < 0)
        return false;
    shapes[i] = shape;
    signalList[i] = SimSignal(shape, seed * 1000003ull + std::uint64_t(i));
    // INPUT lies one past the last function and has no settings of its own, so the index test has
    // to come before st.autoRange is read.
    if (i < SimFunctionCount && st.autoRange[i]) {
        const SimFunction f = SimFunction(i);
        if (!ranges(f).isEmpty())
            autoRangeFor(f, std::fabs(shape.level));
    }
    return true;
}

// Full-scale values in ascending order, which the range search, MIN and MAX, and automatic ranging
// all rely on. Frequency and period share the AC voltage list because their range applies to the
// input voltage. An empty list marks a function without ranges: temperature, continuity and diode.
const QVector<double> &SimMeter::ranges(SimFunction f)
{
    static const QVector<double> volt = {0.2, 2, 20, 200, 1000};
    static const QVector<double> acv = {0.2, 2, 20, 200, 750};
    static const QVector<double> dci = {2e-4, 2e-3, 2e-2, 0.2, 2, 10};
    static const QVector<double> aci = {2e-3, 2e-2, 0.2, 2, 10};
    static const QVector<double> res = {200, 2e3, 2e4, 2e5, 2e6, 1e7, 1e8};
    static const QVector<double> fres = {200, 2e3, 2e4, 2e5, 2e6};
    static const QVector<double> cap = {2e-9, 2e-8, 2e-7, 2e-6, 2e-5, 2e-4, 2e-3};
    static const QVector<double> none;
    switch (f) {
    case SimFunction::VoltDc:
        return volt;
    case SimFunction::VoltAc:
    case SimFunction::Freq:
    case SimFunction::Per:
        return acv;
    case SimFunction::CurrDc:
        return dci;
    case SimFunction::CurrAc:
        return aci;
    case SimFunction::Res:
        return res;
    case SimFunction::FRes:
        return fres;
    case SimFunction::Cap:
        return cap;
    default:
        return none;
    }
}

QString SimMeter::functionName(SimFunction f)
{
    return QString::fromLatin1(functionNames[fi(f)]);
}

// Gives 0 for a function without ranges.
double SimMeter::currentRange(SimFunction f) const
{
    const QVector<double> &r = ranges(f);
    return r.isEmpty() ? 0 : r.at(st.rangeIndex[fi(f)]);
}

// Puts all settings back to their defaults, then lets automatic ranging settle on the level of
// each shape. For VOLT:DC at 1.23456 the index moves from the 0.2 range to the 2 range. The
// signals themselves are not touched, so their sequences go on. The new state must be in place
// before ranging, which looks at the current terminal in st.
void SimMeter::reset()
{
    QList<QPair<int, QString>> keepErrors; // *RST does not clear the error queue
    keepErrors.swap(st.errors);
    st = SimMeterState();
    st.errors.swap(keepErrors);
    for (int i = 0; i < SimFunctionCount; ++i) {
        const SimFunction f = SimFunction(i);
        st.autoRange[i] = true;
        st.rate[i] = 0;
        st.rangeIndex[i] = 0;
        if (!ranges(f).isEmpty()) {
            const int sig
                = (f == SimFunction::Freq || f == SimFunction::Per) ? SimFunctionCount : i;
            autoRangeFor(f, std::fabs(shapes.at(sig).level));
        }
    }
}

// "TC" and "TEMP:" with a sensor name select temperature and the sensor together, while plain
// "TEMP" keeps the sensor chosen before. Returns false, with the state unchanged, for an unknown
// name.
bool SimMeter::selectFunction(const QString &name)
{
    QString n = name.trimmed().toUpper();
    if (n == QLatin1String("TC")) {
        st.function = SimFunction::Temp;
        st.sensor = n;
        return true;
    }
    if (n.startsWith(QLatin1String("TEMP:"))) {
        const QString sensor = n.mid(5);
        if (!QStringList{"RTD", "FRTD", "THER", "FTH", "TC"}.contains(sensor))
            return false;
        st.function = SimFunction::Temp;
        st.sensor = sensor;
        return true;
    }
    if (n == QLatin1String("VOLT"))
        n = QStringLiteral("VOLT:DC");
    else if (n == QLatin1String("CURR"))
        n = QStringLiteral("CURR:DC");
    for (int i = 0; i < SimFunctionCount; ++i) {
        if (n == QLatin1String(functionNames[i])) {
            st.function = SimFunction(i);
            return true;
        }
    }
    return false;
}

// Restarts the count used by the drop fault. The overall count in commands, on which the other
// faults depend, continues.
void SimMeter::linkReset()
{
    linkCommands = 0;
}

// The queue holds at most 20 entries. When it is full, new errors are discarded and the oldest
// stay.
void SimMeter::pushError(int code, const QString &text)
{
    if (st.errors.size() >= 20)
        return;
    st.errors.append(qMakePair(code, text));
}

QByteArray SimMeter::formatReading(double v)
{
    if (v >= 9.9e37)
        return OverloadText;
    // This test must come before the one for -9.9e37, since every value that passes it would pass
    // that one too.
    if (v <= -9.9e40)
        return InputOverloadText;
    if (v <= -9.9e37)
        return NegOverloadText;
    // For example 1.23456 becomes "+1.23456E+00".
    return QByteArray(QString::asprintf("%+.5E", v).toLatin1());
}

QByteArray SimMeter::formatNumber(double v)
{
    return QByteArray::number(v, 'g', 10);
}

void SimMeter::log(const char *dir, const QByteArray &text, int delayMs) const
{
    if (!verbose)
        return;
    if (delayMs > 0)
        std::fprintf(stderr, "%s %s  (+%d ms)\n", dir, text.constData(), delayMs);
    else
        std::fprintf(stderr, "%s %s\n", dir, text.constData());
    std::fflush(stderr);
}

int SimMeter::readingTimeMs() const
{
    // Indexed by the rate setting: 0 is SLOW, 1 is MEDIUM and 2 is FAST. Only the functions that
    // accept NPLC use it; the others have a fixed time.
    const int rateMs[3] = {200, 50, 10};
    switch (st.function) {
    case SimFunction::VoltDc:
    case SimFunction::CurrDc:
    case SimFunction::Res:
    case SimFunction::FRes:
        return rateMs[st.rate[fi(st.function)]];
    case SimFunction::Cap:
        return 500;
    case SimFunction::Temp:
        return 200;
    case SimFunction::Cont:
    case SimFunction::Diod:
        return 20;
    default:
        return 100;
    }
}

// Gives 6 to 15 characters from a set without digits, so the text cannot be read as a number. The
// size is reduced by one to leave out the terminating NUL.
QByteArray SimMeter::garbage()
{
    static const char chars[] = "!#$%&()*<>?@[]^_{}~qwxzQWXZ|";
    const int n = 6 + int(garbageRng.next() % 10);
    QByteArray g;
    for (int i = 0; i < n; ++i)
        g.append(chars[garbageRng.next() % (sizeof(chars) - 1)]);
    return g;
}

// Handles one line and returns what to do with it. The delay is only reported in the reply, not
// waited for here. Empty lines are ignored and do not count as commands.
SimReply SimMeter::process(const QByteArray &rawLine)
{
    QByteArray line = rawLine;
    while (!line.isEmpty() && (line.endsWith('\n') || line.endsWith('\r')))
        line.chop(1);
    line = line.trimmed();
    SimReply r;
    if (line.isEmpty())
        return r;
    ++commands;
    ++linkCommands;
    log("<-", line);

    // Counts lines since the link was reset, and a negative dropAfter turns the fault off. With
    // dropAfter = 3 the fourth line drops the link and is not carried out. The count restarts so
    // that the next link gets its full allowance.
    if (dropAfter >= 0 && linkCommands > dropAfter) {
        linkCommands = 0;
        r.action = SimReply::Drop;
        log("--", "dropping the link");
        return r;
    }

    // Commands joined with ';' answer in one line, the replies joined with ';'.
    QList<QByteArray> parts;
    // A semicolon between double quotes does not split the line. The quotes stay in the part and
    // are removed later by unquote.
    QByteArray cur;
    bool inQuote = false;
    for (char c : line) {
        if (c == '"')
            inQuote = !inQuote;
        if (c == ';' && !inQuote) {
            parts << cur;
            cur.clear();
        } else {
            cur.append(c);
        }
    }
    parts << cur;

    QList<QByteArray> replies;
    bool reading = false;
    // Every part is carried out, even after one has failed, and before any fault below is
    // considered. A line that then goes unanswered or is answered with garbage has still changed
    // settings and used up signal values.
    for (const QByteArray &p : parts) {
        bool tookReading = false;
        const SimReply one = processOne(p.trimmed(), &tookReading);
        if (one.action == SimReply::Reply)
            replies << one.text;
        reading = reading || tookReading;
    }
    // Settings and failed queries add no reply, so a line made up of them gets no answer and no
    // fault.
    if (replies.isEmpty())
        return r;
    // The position of this command in the fault period (the plain count without one).
    const int faultCount = faultPeriod > 0 ? (commands - 1) % faultPeriod + 1 : commands;
    if (stopAfter >= 0 && faultCount > stopAfter) {
        log("--", "not answering (stop fault)");
        return r;
    }
    r.action = SimReply::Reply;
    r.text = replies.join(';');
    // Garbage replaces the whole joined reply, and a reading lost this way is not added to
    // readings.
    if (garbageAfter >= 0 && faultCount > garbageAfter) {
        log("--", "garbage (garbage fault)");
        r.text = garbage();
    } else if (reading) {
        ++readings;
    }
    r.delayMs = latencyMs;
    // The measuring time is added once per line, even if it holds several readings, and follows
    // the function selected after all parts have run. With a latency of 5 ms, VOLT:DC at SLOW
    // takes 205 ms; a late fault adds lateMs to that.
    if (pacing && reading)
        r.delayMs += readingTimeMs();
    if (lateAfter >= 0 && faultCount > lateAfter) {
        log("--", "answering late (late fault)");
        r.delayMs += lateMs;
    }
    log("->", r.text, r.delayMs);
    return r;
}

// Separates the header from its argument, runs the command and records whether it took a reading.
// An empty part, such as the one after a final semicolon, is neither an error nor answered.
SimReply SimMeter::processOne(const QByteArray &command, bool *tookReading)
{
    SimReply r;
    if (command.isEmpty())
        return r;
    int sp = 0;
    while (sp < command.size() && command.at(sp) != ' ' && command.at(sp) != '\t')
        ++sp;
    const QString header = normaliseHeader(command.left(sp));
    const QByteArray arg = command.mid(sp).trimmed();
    const bool query = header.endsWith(QLatin1Char('?'));
    bool ok = true;
    const QByteArray answer = execute(header, arg, query, &ok);
    if (!ok)
        return r;
    // Any accepted command puts the meter into remote mode. *UNREMOTE is left out because it has
    // just switched that mode off, and a failed command does not get this far.
    if (header != QLatin1String("*UNREMOTE"))
        st.remote = true;
    if (query) {
        r.action = SimReply::Reply;
        r.text = answer;
        *tookReading = header == QLatin1String("READ?") || header == QLatin1String("MEAS?");
    }
    return r;
}

// Returns the answer to a query, or an empty text for a setting. Since an empty text can also mean
// failure, *ok tells the two apart; it must be true on entry, as it is only ever cleared here. The
// header must already be in short form.
QByteArray SimMeter::execute(const QString &h, const QByteArray &arg, bool query, bool *ok)
{
    // Queues the error and clears *ok, so that "return fail(...)" ends the command in one step.
    auto fail = [&](int code, const char *text) {
        pushError(code, QString::fromLatin1(text));
        *ok = false;
        return QByteArray();
    };
    auto needNoArg = [&]() { return arg.isEmpty(); };

    if (h == QLatin1String("*IDN?"))
        return "ZERLIN,ZERLIN-SIM,SIM00001,1.09";
    if (h == QLatin1String("*RST")) {
        reset();
        return {};
    }
    // Clears just the error queue; settings and statistics stay.
    if (h == QLatin1String("*CLS")) {
        st.errors.clear();
        return {};
    }
    if (h == QLatin1String("*OPC?"))
        return "1";
    if (h == QLatin1String("*UNREMOTE")) {
        st.remote = false;
        return {};
    }
    if (h == QLatin1String("SYST:ERR?")) {
        if (st.errors.isEmpty())
            return "0,\"No error\"";
        // Each query removes the oldest entry, for example -222,"Data out of range", so a client
        // reads until it gets code 0.
        const auto e = st.errors.takeFirst();
        return QByteArray::number(e.first) + ",\"" + e.second.toLatin1() + '"';
    }
    if (h == QLatin1String("CONF?"))
        return confText();
    if (h == QLatin1String("READ?") || h == QLatin1String("MEAS?")) {
        if (!needNoArg())
            return fail(-108, "Parameter not allowed");
        return measure();
    }
    if (h == QLatin1String("FUNC?")) {
        QByteArray f = functionName(st.function).toLatin1();
        return '"' + f + '"';
    }
    if (h == QLatin1String("FUNC")) {
        const QByteArray name = unquote(arg).toUpper();
        if (name.isEmpty())
            return fail(-109, "Missing parameter");
        // The sensor is chosen with TEMP:TRAN:TYPE; "TC" is accepted as the thermocouple.
        if (name.startsWith("TEMP:") || !selectFunction(QString::fromLatin1(name)))
            return fail(-224, "Illegal parameter value");
        return {};
    }
    if (h.startsWith(QLatin1String("CALC:")))
        return mathCommand(h, arg, query, ok);
    if (h.startsWith(QLatin1String("TEMP:")) || h.startsWith(QLatin1String("UNIT:TEMP")))
        return tempCommand(h, arg, query, ok);

    // Continuity.
    if (h == QLatin1String("CONT:BEEP:STAT?"))
        return flag(st.contBeep);
    if (h == QLatin1String("CONT:BEEP:STAT")) {
        if (!parseBool(arg, &st.contBeep))
            return fail(-224, "Illegal parameter value");
        return {};
    }
    if (h == QLatin1String("CONT:THR:VAL?"))
        return QByteArray::number(st.contThreshold);
    if (h == QLatin1String("CONT:THR:VAL")) {
        double v = 0;
        if (!parseDouble(arg, &v))
            return fail(-224, "Illegal parameter value");
        // Checked before the conversion to int, which cuts off the fraction: 10.9 is stored as 10.
        if (v < 1 || v > 1000)
            return fail(-222, "Data out of range");
        st.contThreshold = int(v);
        return {};
    }

    // Function-prefixed settings: range, automatic range, rate, impedance, terminal.
    struct Prefix
    {
        const char *text;
        SimFunction f;
    };
    // The first match wins, so longer prefixes must stand before shorter ones. If "VOLT:" came
    // first, "VOLT:DC:RANG" would leave "DC:RANG", which rangeCommand does not know. Without DC or
    // AC, voltage and current mean DC.
    static const Prefix prefixes[] = {
        {"VOLT:DC:", SimFunction::VoltDc}, {"VOLT:AC:", SimFunction::VoltAc},
        {"VOLT:", SimFunction::VoltDc},    {"CURR:DC:", SimFunction::CurrDc},
        {"CURR:AC:", SimFunction::CurrAc}, {"CURR:", SimFunction::CurrDc},
        {"FRES:", SimFunction::FRes},      {"RES:", SimFunction::Res},
        {"CAP:", SimFunction::Cap},        {"FREQ:VOLT:", SimFunction::Freq},
        {"FREQ:", SimFunction::Freq},      {"PER:VOLT:", SimFunction::Per},
        {"PER:", SimFunction::Per},
    };
    for (const Prefix &p : prefixes) {
        const QLatin1String pre(p.text);
        if (h.startsWith(pre))
            return rangeCommand(p.f, h.mid(pre.size()), arg, query, ok);
    }
    return fail(-113, "Undefined header");
}

// Changes or reports the settings of f, which need not be the selected function. It is called only
// for functions that have ranges, so taking the first or last range is valid. rest is the header
// after the function prefix.
QByteArray SimMeter::rangeCommand(SimFunction f, const QString &rest, const QByteArray &arg,
                                  bool query, bool *ok)
{
    auto fail = [&](int code, const char *text) {
        pushError(code, QString::fromLatin1(text));
        *ok = false;
        return QByteArray();
    };
    Q_UNUSED(query)
    const int i = fi(f);
    const QVector<double> &r = ranges(f);

    if (rest == QLatin1String("RANG?")) {
        // For the selected function the index is first brought in line with the present signal, so
        // this query can itself change the range.
        if (st.autoRange[i] && f == st.function)
            autoRangeFor(f, std::fabs(signalList[signalIndexFor(f)].peek()));
        return formatNumber(currentRange(f));
    }
    if (rest == QLatin1String("RANG")) {
        const QByteArray a = arg.trimmed().toUpper();
        double v = 0;
        if (a == "MIN" || a == "MINIMUM")
            v = r.first();
        else if (a == "MAX" || a == "MAXIMUM")
            v = r.last();
        else if (!parseDouble(arg, &v))
            return fail(arg.isEmpty() ? -109 : -224,
                        arg.isEmpty() ? "Missing parameter" : "Illegal parameter value");
        // The smallest range that holds the value; ranges are written as the driver writes
        // doubles, so allow for rounding in the last digit.
        int idx = -1;
        for (int k = 0; k < r.size(); ++k) {
            // The sign is ignored. On VOLT:DC, 5 selects the 20 range, and 1500 fits none and is
            // refused.
            if (std::fabs(v) <= r.at(k) * (1 + 1e-9)) {
                idx = k;
                break;
            }
        }
        if (idx < 0)
            return fail(-222, "Data out of range");
        st.rangeIndex[i] = idx;
        // Naming a range fixes it until automatic ranging is switched on again.
        st.autoRange[i] = false;
        return {};
    }
    if (rest == QLatin1String("RANG:AUTO?"))
        return flag(st.autoRange[i]);
    if (rest == QLatin1String("RANG:AUTO")) {
        bool on = false;
        if (!parseBool(arg, &on))
            return fail(-224, "Illegal parameter value");
        // Switching this on does not move the range yet; that happens at the next reading or when
        // the range is next reported.
        st.autoRange[i] = on;
        return {};
    }
    // Functions outside this list fall through to the undefined-header error for NPLC.
    const bool hasRate = f == SimFunction::VoltDc || f == SimFunction::CurrDc
                         || f == SimFunction::Res || f == SimFunction::FRes;
    if (hasRate && rest == QLatin1String("NPLC?")) {
        // The order matches the rate values stored below and the times in readingTimeMs.
        static const char *const words[] = {"SLOW", "MEDIUM", "FAST"};
        return words[st.rate[i]];
    }
    if (hasRate && rest == QLatin1String("NPLC")) {
        const QByteArray a = arg.trimmed().toUpper();
        if (a.isEmpty())
            return fail(-109, "Missing parameter");
        if (a == "SLOW")
            st.rate[i] = 0;
        else if (a == "MEDIUM" || a == "MED")
            st.rate[i] = 1;
        else if (a == "FAST")
            st.rate[i] = 2;
        else
            return fail(-224, "Illegal parameter value");
        return {};
    }
    if (f == SimFunction::VoltDc && rest == QLatin1String("IMP:AUTO?"))
        return flag(st.impAuto);
    if (f == SimFunction::VoltDc && rest == QLatin1String("IMP:AUTO")) {
        if (!parseBool(arg, &st.impAuto))
            return fail(-224, "Illegal parameter value");
        return {};
    }
    const bool isCurrent = f == SimFunction::CurrDc || f == SimFunction::CurrAc;
    // Both current functions share this one setting, so changing it through either affects the
    // other.
    if (isCurrent && rest == QLatin1String("TERM?"))
        return st.terminal10A ? "10A" : "200mA";
    if (isCurrent && rest == QLatin1String("TERM")) {
        const QByteArray a = arg.trimmed().toUpper();
        if (a == "200MA")
            st.terminal10A = false;
        else if (a == "10A")
            st.terminal10A = true;
        else
            return fail(-224, "Illegal parameter value");
        // The other jack has other ranges: automatic ranging moves to one of them.
        for (SimFunction c : {SimFunction::CurrDc, SimFunction::CurrAc}) {
            if (st.autoRange[fi(c)]) {
                int lo = 0, hi = 0;
                allowedRanges(c, &lo, &hi);
                // After a change to the 10 A terminal the DC index may only be 4 or 5, so an index
                // of 2 becomes 4, the 2 A range. Ranges that were fixed by hand are left alone.
                st.rangeIndex[fi(c)] = qBound(lo, st.rangeIndex[fi(c)], hi);
            }
        }
        return {};
    }
    return fail(-113, "Undefined header");
}

// Stores the temperature settings. A reading depends on the unit, the sensor and the junction
// offset; the other values are kept so that they can be read back.
QByteArray SimMeter::tempCommand(const QString &h, const QByteArray &arg, bool query, bool *ok)
{
    Q_UNUSED(query)
    auto fail = [&](int code, const char *text) {
        pushError(code, QString::fromLatin1(text));
        *ok = false;
        return QByteArray();
    };
    // Writes the target only after both checks, so a refused value leaves the old setting in
    // place. The limits themselves are allowed.
    auto setNumber = [&](double *target, double lo, double hi) {
        double v = 0;
        if (!parseDouble(arg, &v))
            return fail(arg.isEmpty() ? -109 : -224,
                        arg.isEmpty() ? "Missing parameter" : "Illegal parameter value");
        if (v < lo || v > hi)
            return fail(-222, "Data out of range");
        *target = v;
        return QByteArray();
    };
    // Used for settings that are words, which may be quoted. Numbers are parsed from arg itself.
    const QByteArray a = unquote(arg).toUpper();

    if (h == QLatin1String("UNIT:TEMP?"))
        return QByteArray(1, st.tempUnit);
    if (h == QLatin1String("UNIT:TEMP")) {
        if (a == "C" || a == "CEL")
            st.tempUnit = 'C';
        else if (a == "F" || a == "FAR")
            st.tempUnit = 'F';
        else if (a == "K")
            st.tempUnit = 'K';
        else
            return fail(-224, "Illegal parameter value");
        return {};
    }
    if (h == QLatin1String("TEMP:TRAN:TYPE?"))
        return st.sensor.toLatin1();
    // Sets the sensor without selecting the temperature function, whereas FUNC with "TC" does
    // both.
    if (h == QLatin1String("TEMP:TRAN:TYPE")) {
        if (!QStringList{"RTD", "FRTD", "THER", "FTH", "TC"}.contains(QString::fromLatin1(a)))
            return fail(-224, "Illegal parameter value");
        st.sensor = QString::fromLatin1(a);
        return {};
    }
    if (h == QLatin1String("TEMP:TRAN:RTD:RES?"))
        return formatNumber(st.rtdR0);
    if (h == QLatin1String("TEMP:TRAN:FRTD:RES?"))
        return formatNumber(st.frtdR0);
    if (h == QLatin1String("TEMP:TRAN:RTD:RES"))
        return setNumber(&st.rtdR0, 20, 2000);
    if (h == QLatin1String("TEMP:TRAN:FRTD:RES"))
        return setNumber(&st.frtdR0, 20, 2000);
    if (h == QLatin1String("TEMP:TRAN:TC:TYPE?"))
        return st.tcType.toLatin1();
    if (h == QLatin1String("TEMP:TRAN:TC:TYPE")) {
        if (!QStringList{"B", "E", "J", "K", "N", "R", "S", "T"}.contains(QString::fromLatin1(a)))
            return fail(-224, "Illegal parameter value");
        st.tcType = QString::fromLatin1(a);
        return {};
    }
    if (h == QLatin1String("TEMP:TRAN:TC:RJUN:TYPE?"))
        return st.rjunType.toLatin1();
    if (h == QLatin1String("TEMP:TRAN:TC:RJUN:TYPE")) {
        if (a != "FIX" && a != "INT")
            return fail(-224, "Illegal parameter value");
        st.rjunType = QString::fromLatin1(a);
        return {};
    }
    if (h == QLatin1String("TEMP:TRAN:TC:RJUN:OFFS:ADJ?"))
        return formatNumber(st.rjunOffsetAdj);
    if (h == QLatin1String("TEMP:TRAN:TC:RJUN:OFFS:ADJ"))
        return setNumber(&st.rjunOffsetAdj, -20, 20);
    if (h == QLatin1String("TEMP:TRAN:TC:RJUN?"))
        return formatNumber(st.rjun);
    if (h == QLatin1String("TEMP:TRAN:TC:RJUN"))
        return setNumber(&st.rjun, -20, 80);
    return fail(-113, "Undefined header");
}

// Controls the processing that measure applies after a value has been taken: offset, dB scaling,
// statistics and limits. Changes affect later readings only, since statistics hold running sums
// and not the readings themselves.
QByteArray SimMeter::mathCommand(const QString &h, const QByteArray &arg, bool query, bool *ok)
{
    Q_UNUSED(query)
    auto fail = [&](int code, const char *text) {
        pushError(code, QString::fromLatin1(text));
        *ok = false;
        return QByteArray();
    };
    auto setBool = [&](bool *target) {
        if (!parseBool(arg, target))
            return fail(-224, "Illegal parameter value");
        return QByteArray();
    };
    auto setNumber = [&](double *target) {
        double v = 0;
        if (!parseDouble(arg, &v))
            return fail(arg.isEmpty() ? -109 : -224,
                        arg.isEmpty() ? "Missing parameter" : "Illegal parameter value");
        *target = v;
        return QByteArray();
    };
    SimStatistics &s = st.stats;

    if (h == QLatin1String("CALC:AVER:STAT?"))
        return flag(st.statistics);
    if (h == QLatin1String("CALC:AVER:STAT")) {
        // Statistics start afresh only on the change from off to on. Sending ON again keeps the
        // collected data, and after OFF the results can still be queried. A bad argument changes
        // neither.
        const bool was = st.statistics;
        QByteArray r = setBool(&st.statistics);
        if (st.statistics && !was)
            s = SimStatistics();
        return r;
    }
    if (h == QLatin1String("CALC:AVER:CLE")) {
        s = SimStatistics();
        return {};
    }
    if (h == QLatin1String("CALC:AVER:COUN?"))
        return QByteArray::number(s.count);
    if (h == QLatin1String("CALC:AVER:MIN?"))
        return formatReading(s.min);
    if (h == QLatin1String("CALC:AVER:MAX?"))
        return formatReading(s.max);
    // Without readings the average is given as 0, which avoids dividing by zero.
    if (h == QLatin1String("CALC:AVER:AVER?"))
        return formatReading(s.count ? s.sum / s.count : 0);
    if (h == QLatin1String("CALC:AVER:SDEV?")) {
        double sd = 0;
        // The sample deviation, which needs two readings. For 1, 2 and 3 the sum is 6, the squares
        // add up to 14 and the mean is 2, so (14 - 12) / 2 gives 1. The difference is held at zero
        // or above because rounding could make it slightly negative and the root undefined.
        if (s.count > 1) {
            const double mean = s.sum / s.count;
            sd = std::sqrt(qMax(0.0, (s.sumSquares - s.count * mean * mean) / (s.count - 1)));
        }
        return formatReading(sd);
    }

    if (h == QLatin1String("CALC:LIM:STAT?"))
        return flag(st.limit);
    if (h == QLatin1String("CALC:LIM:STAT"))
        return setBool(&st.limit);
    if (h == QLatin1String("CALC:LIM:LOW?"))
        return formatNumber(st.limitLower);
    if (h == QLatin1String("CALC:LIM:LOW"))
        return setNumber(&st.limitLower);
    if (h == QLatin1String("CALC:LIM:UPP?"))
        return formatNumber(st.limitUpper);
    if (h == QLatin1String("CALC:LIM:UPP"))
        return setNumber(&st.limitUpper);
    // Only the failure count is cleared; the limits and their on/off state stay.
    if (h == QLatin1String("CALC:LIM:CLE")) {
        st.limitFailures = 0;
        return {};
    }
    if (h == QLatin1String("CALC:LIM:FAIL?"))
        return QByteArray::number(st.limitFailures);

    if (h == QLatin1String("CALC:SCAL:STAT?"))
        return flag(st.scale);
    if (h == QLatin1String("CALC:SCAL:STAT"))
        return setBool(&st.scale);
    if (h == QLatin1String("CALC:SCAL:FUNC?"))
        return st.scaleFunction.toLatin1();
    if (h == QLatin1String("CALC:SCAL:FUNC")) {
        const QByteArray a = unquote(arg).toUpper();
        if (a != "DB" && a != "DBM")
            return fail(-224, "Illegal parameter value");
        st.scaleFunction = QString::fromLatin1(a);
        return {};
    }
    if (h == QLatin1String("CALC:SCAL:DB:REF?"))
        return formatNumber(st.dbRef);
    if (h == QLatin1String("CALC:SCAL:DB:REF"))
        return setNumber(&st.dbRef);
    if (h == QLatin1String("CALC:SCAL:DBM:REF?"))
        return formatNumber(st.dbmRef);
    if (h == QLatin1String("CALC:SCAL:DBM:REF")) {
        double v = 0;
        if (!parseDouble(arg, &v))
            return fail(-224, "Illegal parameter value");
        // Zero has to be refused because measure divides by this resistance.
        if (v <= 0 || v > 8000)
            return fail(-222, "Data out of range");
        st.dbmRef = v;
        return {};
    }

    if (h == QLatin1String("CALC:RELAT:STAT?"))
        return flag(st.rel);
    // Switching this on does not take over the present reading. The offset is whatever
    // CALC:RELAT:DATA last stored.
    if (h == QLatin1String("CALC:RELAT:STAT"))
        return setBool(&st.rel);
    if (h == QLatin1String("CALC:RELAT:DATA?"))
        return formatNumber(st.relData);
    if (h == QLatin1String("CALC:RELAT:DATA"))
        return setNumber(&st.relData);
    return fail(-113, "Undefined header");
}

// Names the function and its range, as in "VOLT:DC 2". Temperature names its sensor instead, and
// continuity and diode stand alone. With automatic ranging on, the range is updated first, so the
// answer fits the present signal.
QByteArray SimMeter::confText()
{
    const SimFunction f = st.function;
    switch (f) {
    case SimFunction::Temp:
        if (st.sensor == QLatin1String("TC"))
            return "TC";
        return "TEMP " + st.sensor.toLatin1();
    case SimFunction::Cont:
        return "CONT";
    case SimFunction::Diod:
        return "DIOD";
    default:
        break;
    }
    if (st.autoRange[fi(f)])
        autoRangeFor(f, std::fabs(signalList[signalIndexFor(f)].peek()));
    return functionName(f).toLatin1() + ' ' + formatNumber(currentRange(f));
}

int SimMeter::signalIndexFor(SimFunction f) const
{
    // Frequency and period range on the voltage at their input.
    if (f == SimFunction::Freq || f == SimFunction::Per)
        return SimFunctionCount;
    return fi(f);
}

// Gives the first and last usable index, both inclusive. Without ranges *hi is -1, so callers must
// rule that case out before using the limits.
void SimMeter::allowedRanges(SimFunction f, int *lo, int *hi) const
{
    const QVector<double> &r = ranges(f);
    *lo = 0;
    *hi = r.size() - 1;
    if (f == SimFunction::CurrDc || f == SimFunction::CurrAc) {
        // The 200 mA jack carries the ranges up to 200 mA, the 10 A jack the 2 A and 10 A ranges.
        for (int k = 0; k < r.size(); ++k) {
            // For DC current the first four ranges are below 1 A, so the 10 A terminal leaves
            // indexes 4 and 5. With the 200 mA terminal *hi drops to 3 at the 2 A range, and the
            // last test keeps the 10 A range from raising it again.
            if (st.terminal10A && r.at(k) < 1)
                *lo = k + 1;
            if (!st.terminal10A && r.at(k) > 1 && *hi >= k)
                *hi = k - 1;
        }
    }
}

// On VOLT:DC a signal of 1.9 stays in the 20 range, because stepping down needs less than 0.9 * 2
// = 1.8. Once in the 2 range it steps up only above 2. The index is first brought within the
// ranges the terminal allows, which also moves it after a change of terminal.
void SimMeter::autoRangeFor(SimFunction f, double magnitude)
{
    const QVector<double> &r = ranges(f);
    if (r.isEmpty())
        return;
    int lo = 0, hi = 0;
    allowedRanges(f, &lo, &hi);
    int &idx = st.rangeIndex[fi(f)];
    idx = qBound(lo, idx, hi);
    // Up as soon as the signal is over full scale, down only well below the lower range's full
    // scale, so that a signal near a range boundary does not make the meter hop.
    while (idx < hi && magnitude > r.at(idx))
        ++idx;
    while (idx > lo && magnitude < DownRange * r.at(idx - 1))
        --idx;
}

// Takes the next signal value and turns it into the reply text. Range checks come first and return
// at once on an overload, so overloads never reach the statistics or the limit count. What remains
// passes through offset, dB scaling, statistics and limits in that order, each working on the
// result of the one before.
QByteArray SimMeter::measure()
{
    const SimFunction f = st.function;
    const int i = fi(f);
    double v = signalList[i].take();
    double out = v;
    bool overload = false;

    switch (f) {
    case SimFunction::VoltDc:
    case SimFunction::VoltAc:
    case SimFunction::CurrDc:
    case SimFunction::CurrAc:
    case SimFunction::Res:
    case SimFunction::FRes:
    case SimFunction::Cap: {
        if (f == SimFunction::VoltAc || f == SimFunction::CurrAc)
            v = std::fabs(v); // an RMS value
        if (st.autoRange[i])
            autoRangeFor(f, std::fabs(v));
        // Fixed at the 2 V range, 2.3 is still shown and 2.5 is an overload, since the bound is
        // 2.4. With automatic ranging this happens only at the highest range available.
        if (std::fabs(v) > OverRange * currentRange(f))
            overload = true;
        out = v;
        break;
    }
    case SimFunction::Temp: {
        double c = v;
        // The junction offset is in degrees Celsius, so it is added before the unit conversion:
        // 23.5 with an offset of 1 gives 24.5 C, or 76.1 F.
        if (st.sensor == QLatin1String("TC"))
            c += st.rjunOffsetAdj;
        if (st.tempUnit == 'F')
            out = c * 9.0 / 5.0 + 32.0;
        else if (st.tempUnit == 'K')
            out = c + 273.15;
        else
            out = c;
        break;
    }
    case SimFunction::Cont:
        // Above the threshold the meter reports an open circuit.
        if (v > st.contThreshold)
            return OverloadText;
        out = v;
        break;
    case SimFunction::Diod:
        if (v > OverRange * 2.0)
            return OverloadText;
        out = v;
        break;
    case SimFunction::Freq:
    case SimFunction::Per: {
        // The range follows the voltage at the input, while the value reported is the frequency or
        // period taken above. That value is used up even when the input turns out to be over
        // range.
        const double input = std::fabs(signalList[SimFunctionCount].take());
        if (st.autoRange[i])
            autoRangeFor(f, input);
        if (input > OverRange * currentRange(f))
            return InputOverloadText;
        out = v;
        break;
    }
    }
    if (overload)
        return v < 0 ? NegOverloadText : OverloadText;

    // Applied after the unit conversion, so for temperature the offset counts in the unit being
    // shown.
    if (st.rel && f != SimFunction::Cont && f != SimFunction::Diod)
        out -= st.relData;
    if (st.scale && (f == SimFunction::VoltDc || f == SimFunction::VoltAc)) {
        // dBm against the reference resistance; dB relative to the dB reference (in dBm).
        const double p = out * out / st.dbmRef / 1e-3;
        // A zero reading has no logarithm. It is reported as a negative overload and left out of
        // the statistics and limits.
        if (p <= 0)
            return NegOverloadText;
        // With a reference of 600 ohms, 1 V gives 1 / 600 / 0.001 = 1.667 mW, about 2.22 dBm.
        out = 10.0 * std::log10(p);
        if (st.scaleFunction == QLatin1String("DB"))
            out -= st.dbRef;
    }
    if (st.statistics) {
        SimStatistics &s = st.stats;
        // The first reading sets both extremes, so the initial values of min and max play no part.
        if (s.count == 0) {
            s.min = s.max = out;
        } else {
            s.min = qMin(s.min, out);
            s.max = qMax(s.max, out);
        }
        ++s.count;
        s.sum += out;
        s.sumSquares += out * out;
    }
    // A reading equal to a limit passes. Limits compare the processed value, so with scaling on
    // they are in dB or dBm. A failure is only counted; the reading is still returned.
    if (st.limit && (out < st.limitLower || out > st.limitUpper))
        ++st.limitFailures;
    return formatReading(out);
}
