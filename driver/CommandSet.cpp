/*
 * Builds command texts for the meter from a function descriptor, and recognises which math result
 * a pending query asks for. The range, automatic-range and rate builders each start from a prefix
 * helper that joins the function's keyword and sub-keyword. functionSettingQueries() combines
 * these builders with the MeterSettings queries into one list for a function. The only data kept
 * is a constant table, used both to write the math queries and to match them.
 */
#include "CommandSet.h"

#include "FunInfo.h"
#include "MeterSettings.h"

namespace CommandSet {

namespace {

// Compares case-sensitively and dereferences fi unchecked, so the caller must rule out null first.
bool is(const FunInfo *fi, const char *name)
{
    return fi->scpiName == QLatin1String(name);
}

// The "sub" part of a command: frequency and period are ranged by their input voltage.
QString subPart(const FunInfo *fi)
{
    return isFreqOrPeriod(fi) ? QStringLiteral("VOLT") : fi->scpiSub;
}

// "NAME:SUB:" or "NAME:" before a range header.
QString rangePrefix(const FunInfo *fi)
{
    // DC voltage gives "VOLT:DC:", two-wire resistance "RES:" and frequency "FREQ:VOLT:".
    const QString sub = subPart(fi);
    return fi->scpiName + QLatin1Char(':') + (sub.isEmpty() ? QString() : sub + QLatin1Char(':'));
}

// "NAME:SUB" or "NAME" before an automatic-range header.
QString autoPrefix(const FunInfo *fi)
{
    // No trailing colon here, because the callers append text that starts with one: "VOLT:DC" and
    // ":RANG:AUTO?".
    const QString sub = subPart(fi);
    return fi->scpiName + (sub.isEmpty() ? QString() : QLatin1Char(':') + sub);
}

// "NAME:SUB" or "NAME" for the functions with a rate setting; empty for the others.
QString nplcPrefix(const FunInfo *fi)
{
    if (!hasRateSetting(fi))
        return QString();
    // Resistance has no sub-keyword in the catalogue; joining it as below would give "RES:" and
    // then a double colon before NPLC.
    if (isResistance(fi))
        return fi->scpiName;
    return fi->scpiName + QLatin1Char(':') + fi->scpiSub;
}

struct MathResultRow
{
    MathResult result;
    const char *header;
};

// A result without a row here gets an empty query and is not recognised by asksMathResult().
const MathResultRow mathResults[] = {
    {MathResult::Count, "CALC:AVER:COUN"},     {MathResult::Average, "CALC:AVER:AVER"},
    {MathResult::Minimum, "CALC:AVER:MIN"},    {MathResult::Maximum, "CALC:AVER:MAX"},
    {MathResult::Deviation, "CALC:AVER:SDEV"}, {MathResult::LimitFailures, "CALC:LIM:FAIL"},
};

} // namespace

QString formatDouble(double v)
{
    // The 'g' format switches to an exponent for large and very small numbers: 200000 stays
    // "200000", but 2e6 becomes "2e+06".
    return QString::number(v, 'g', 6);
}

QString formatBool(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

bool isRanged(const FunInfo *fi)
{
    return hasRange(fi);
}

QString function(const FunInfo *fi)
{
    if (!fi)
        return QString();
    // These go out without a sub-keyword. A temperature sensor such as RTD is therefore not named
    // here but by tempSensor(), and the thermocouple is sent as TEMP as well. DC voltage gives
    // FUNC "VOLT:DC".
    const bool bare
        = is(fi, "TEMP") || is(fi, "TC") || is(fi, "CONT") || is(fi, "DIOD") || is(fi, "FREQ");
    const QString sub = bare || fi->scpiSub.isEmpty() ? QString() : QLatin1Char(':') + fi->scpiSub;
    return QStringLiteral("FUNC \"%1%2\"\n")
        .arg(is(fi, "TC") ? QStringLiteral("TEMP") : fi->scpiName, sub);
}

QString range(const FunInfo *fi)
{
    return fi ? rangePrefix(fi) + QStringLiteral("RANG ") + formatDouble(fi->range)
                    + QLatin1Char('\n')
              : QString();
}

QString rangeQuery(const FunInfo *fi)
{
    return isRanged(fi) ? rangePrefix(fi) + QStringLiteral("RANG?\n") : QString();
}

QString rangeAuto(const FunInfo *fi, bool on)
{
    return fi ? autoPrefix(fi) + QStringLiteral(":RANG:AUTO ") + formatBool(on) + QLatin1Char('\n')
              : QString();
}

QString rangeAutoQuery(const FunInfo *fi)
{
    return fi ? autoPrefix(fi) + QStringLiteral(":RANG:AUTO?\n") : QString();
}

QString nplc(int rate, const FunInfo *fi)
{
    const QString prefix = nplcPrefix(fi);
    if (prefix.isEmpty())
        return QString();
    // This text has no line feed; CommandQueue::startWriting() adds one when the command is
    // written from the queue.
    return prefix + QStringLiteral(":NPLC ") + rateWord(rate);
}

QString nplcQuery(const FunInfo *fi)
{
    const QString prefix = nplcPrefix(fi);
    return prefix.isEmpty() ? QString() : prefix + QStringLiteral(":NPLC?");
}

QString terminal(const FunInfo *fi, const QString &term)
{
    return fi ? QStringLiteral("CURR:%1:TERM %2\n").arg(fi->scpiSub, term) : QString();
}

QString terminalQuery(const FunInfo *fi)
{
    return fi ? QStringLiteral("CURR:%1:TERM?\n").arg(fi->scpiSub) : QString();
}

QString tempSensor(const FunInfo *fi)
{
    if (!fi)
        return QString();
    // For TEMP the sub-keyword is the sensor, as in "TEMP:TRAN:TYPE RTD"; any other function
    // selects the thermocouple.
    const bool temp = fi->scpiName.compare(QLatin1String("TEMP"), Qt::CaseInsensitive) == 0;
    return QStringLiteral("TEMP:TRAN:TYPE %1\n").arg(temp ? fi->scpiSub : QStringLiteral("TC"));
}

QString rtdResistance(const FunInfo *fi, double ohms)
{
    return fi ? QStringLiteral("TEMP:TRAN:%1:RES %2\n").arg(fi->scpiSub, formatDouble(ohms))
              : QString();
}

QStringList rtdResistanceQueries()
{
    return {QStringLiteral("TEMP:TRAN:RTD:RES?\n"), QStringLiteral("TEMP:TRAN:FRTD:RES?\n")};
}

QStringList functionSettingQueries(const FunInfo *fi)
{
    using MeterSettings::query;
    using S = MeterSettings::Setting;
    QStringList out;
    if (!fi)
        return out;
    auto isName = [fi](const char *n) {
        return fi->scpiName.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
    };
    const bool dc = fi->scpiSub == QLatin1String("DC");
    if (isName("VOLT")) {
        if (dc)
            out << nplcQuery(fi) << query(S::ImpAuto);
    } else if (isName("CURR")) {
        if (dc)
            out << nplcQuery(fi);
        // Asked for AC as well as DC, unlike the rate, which only DC current has.
        out << terminalQuery(fi);
    } else if (isResistance(fi)) {
        out << nplcQuery(fi);
    } else if (isTemperature(fi)) {
        out << query(S::TempUnit) << rtdResistanceQueries() << query(S::TcType)
            << query(S::RjunType) << query(S::RjunOffsetAdj) << query(S::Rjun);
    } else if (isName("CONT")) {
        out << query(S::ContBeep) << query(S::ContThreshold);
    }
    // Continuity and diode skip the relative math queries, but temperature still gets them
    // although it has no range.
    const bool plain = !isName("CONT") && !isName("DIOD");
    if (hasRange(fi))
        out << rangeAutoQuery(fi);
    if (plain)
        out << query(S::RelState) << query(S::RelData);
    // Builders answer an empty text when they do not apply; removing those here means a caller can
    // queue the whole list unchecked.
    out.removeAll(QString());
    return out;
}

QString mathResultQuery(MathResult r)
{
    for (const MathResultRow &row : mathResults) {
        if (row.result == r)
            return QLatin1String(row.header) + QStringLiteral("?\n");
    }
    return QString();
}

QStringList statisticsValueQueries()
{
    QStringList out;
    // The limit failure count is left out, as it belongs to the limit test (CALC:LIM) and not to
    // the statistics (CALC:AVER).
    for (MathResult r : {MathResult::Count, MathResult::Average, MathResult::Minimum,
                         MathResult::Maximum, MathResult::Deviation})
        out << mathResultQuery(r);
    return out;
}

bool asksMathResult(const QString &pending, MathResult &r)
{
    for (const MathResultRow &row : mathResults) {
        const QLatin1String header(row.header);
        // The size test keeps at() within bounds when the text is the bare header. Requiring "?"
        // right after the header accepts "CALC:AVER:MIN?" with or without a line feed and rejects
        // longer headers that merely begin the same way. Without a match, r is left unchanged.
        if (pending.startsWith(header) && pending.size() > header.size()
            && pending.at(header.size()) == QLatin1Char('?')) {
            r = row.result;
            return true;
        }
    }
    return false;
}

} // namespace CommandSet
