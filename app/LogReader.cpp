/*
 * Turns a CSV log back into entries, and entries into readings and table rows. read() cuts the
 * file into lines and hands them to parseLine(), which checks the fields and passes readings on to
 * parseReading(); there name, range and unit together pick a descriptor from the two indexes the
 * constructor fills. The static functions work from a finished entry alone: makeReading() takes
 * its text from readingText(), while allRecord() is given the text by its caller. Entries point to
 * the catalogue's descriptors, so the catalogue must outlive them.
 */
#include "LogReader.h"

#include "AllRecord.h"
#include "BaseUnit.h"
#include "ContinuousLog.h"
#include "DmmData.h"
#include "FunInfo.h"
#include "ReadingParser.h"
#include "RecordFormat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

// In order: time, kind, function, value, unit, range, overload, math. splitFields() gives up at
// the ninth field, so a line full of commas cannot grow the list.
constexpr int fieldCount = 8;

// The fields of one CSV line as the log writes them: quoted when they hold a separator or a
// quote, quotes doubled inside. False for a line no CSV writer would produce.
bool splitFields(const QByteArray &line, QList<QByteArray> *fields)
{
    QByteArray field;
    int i = 0;
    const int n = line.size();
    // One field per turn. A comma at the very end leaves i == n for one more turn, which appends
    // an empty field: "a," gives two fields, an empty line gives one.
    while (true) {
        field.clear();
        if (i < n && line.at(i) == '"') {
            ++i;
            while (true) {
                if (i >= n)
                    return false; // the quote never closes
                const char c = line.at(i++);
                if (c != '"') {
                    field += c;
                } else if (i < n && line.at(i) == '"') {
                    field += '"';
                    ++i;
                } else {
                    break;
                }
            }
            if (i < n && line.at(i) != ',')
                return false; // text after the closing quote
        } else {
            const int comma = line.indexOf(',', i);
            const int end = comma < 0 ? n : comma;
            field = line.mid(i, end - i);
            if (field.contains('"'))
                return false;
            i = end;
        }
        fields->append(field);
        if (fields->size() > fieldCount)
            return false;
        if (i >= n)
            return true;
        ++i; // the comma
    }
}

bool readDouble(const QByteArray &text, double *out)
{
    // Only what the log writes: no blanks, no hex, no infinity.
    if (text.isEmpty() || text.size() > 40)
        return false;
    // The cast is needed because isdigit() is undefined for negative values, which a plain char
    // above 127 can have.
    for (char c : text) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.'
              || c == 'e' || c == 'E'))
            return false;
    }
    bool ok = false;
    // The character check still lets through texts such as "1-2" or "1e999", so the conversion and
    // the finite test decide.
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

QList<QByteArray> headerFields()
{
    // Split by the same function as the log's lines, so that parseLine() can compare field by
    // field, however the header is quoted.
    QList<QByteArray> fields;
    splitFields(ContinuousLog::headerLine().trimmed(), &fields);
    return fields;
}

// The descriptor as the catalogue builds it: the exponent the driver may have changed for
// scale math is the natural one again.
FunInfo plainCopy(const FunInfo *fun)
{
    return FunInfo(fun->scpiName, fun->scpiSub, fun->displayName, fun->range, fun->unit);
}

} // namespace

LogReader::LogReader(const QList<FunInfo *> &catalogue)
{
    // The range text has no prefix, so several descriptors can share a key; the list keeps them in
    // catalogue order. parseLine() refuses line feeds inside a line, so the separator cannot be
    // part of a name or range.
    for (const FunInfo *fi : catalogue)
        byNameAndRange[fi->displayName + QLatin1Char('\n') + RecordFormat::rangeText(fi)].append(
            fi);
    // This index keeps one descriptor per key. Frequency and period are left out, so their lines
    // can only be matched through the first index.
    for (const FunInfo *fi : catalogue) {
        if (hasRange(fi) && !isFreqOrPeriod(fi))
            byNameAndPrefixedRange.insert(
                fi->displayName + QLatin1Char('\n') + RecordFormat::prefixedRangeText(fi), fi);
    }
}

const QString &LogReader::shared(const QString &text)
{
    // Units and math names repeat on line after line; handing out the stored string lets equal
    // texts share one buffer. Copy the result before the next call, as an insertion may rearrange
    // the set.
    auto it = sharedTexts.constFind(text);
    if (it == sharedTexts.constEnd())
        it = sharedTexts.insert(text);
    return *it;
}

// The entry is only meaningful when Line::Entry is returned: a bad line may leave it untouched or
// half filled.
LogReader::Line LogReader::parseLine(const QByteArray &rawLine, LogEntry *entry)
{
    QByteArray line = rawLine;
    if (line.endsWith('\r'))
        line.chop(1);
    // Measured after the carriage return is gone, so a line may have 4096 bytes of content and
    // still end in CR LF.
    if (line.size() > maxLineBytes || line.contains('\0') || line.contains('\r')
        || line.contains('\n'))
        return Line::Bad;
    QList<QByteArray> fields;
    if (!splitFields(line, &fields) || fields.size() != fieldCount)
        return Line::Bad;
    // Built once, on the first call. The header is skipped wherever it turns up, not just on the
    // first line.
    static const QList<QByteArray> header = headerFields();
    if (fields == header)
        return Line::Skipped;

    const QDateTime time
        = QDateTime::fromString(QString::fromLatin1(fields.at(0)), Qt::ISODateWithMs);
    // The log always writes the offset from UTC; a time without it would be read in today's
    // zone and could land an hour off.
    if (!time.isValid() || time.timeSpec() == Qt::LocalTime)
        return Line::Bad;
    *entry = LogEntry();
    entry->msecs = time.toMSecsSinceEpoch();

    const QByteArray &kind = fields.at(1);
    if (kind == "reading")
        return parseReading(fields, entry) ? Line::Entry : Line::Bad;
    if (kind == "gap") {
        // A gap uses the value and unit fields for its length in seconds. The upper bound keeps
        // the milliseconds at 1e12 or less, which both qint64 and double hold exactly.
        double seconds = 0;
        if (!readDouble(fields.at(3), &seconds) || seconds < 0 || seconds > 1e9
            || fields.at(4) != "s")
            return Line::Bad;
        entry->kind = LogEntry::Gap;
        // Kept in whole milliseconds, as allRecord() expects: 1.5 s becomes 1500.
        entry->value = double(qRound64(seconds * 1000));
        return Line::Entry;
    }
    // Events about the link and the limits: in the log, not in the tables.
    static const QByteArray events[] = {"lost", "reconnected", "alarm", "clear"};
    for (const QByteArray &event : events) {
        if (kind == event)
            return Line::Skipped;
    }
    return Line::Bad;
}

bool LogReader::parseReading(const QList<QByteArray> &fields, LogEntry *entry)
{
    QString function = QString::fromUtf8(fields.at(2));
    const QString unit = QString::fromUtf8(fields.at(4));
    const QString range = QString::fromUtf8(fields.at(5));
    const QByteArray &overload = fields.at(6);
    // The suffix is no part of the display name and has to go before the lookup, or no descriptor
    // would match.
    if (function.endsWith(QLatin1String(" REL"))) {
        entry->relative = true;
        function.chop(4);
    }
    if (!readDouble(fields.at(3), &entry->value))
        return false;
    if (overload == "OL")
        entry->overload = true;
    else if (overload == "input OL")
        entry->inputOverload = true;
    else if (!overload.isEmpty())
        return false;

    // Besides REL, which the function name already tells, one math token at most is accepted; a
    // second one makes the line bad.
    QString mathToken;
    for (const QByteArray &token : fields.at(7).split(' ')) {
        if (token.isEmpty() || token == "REL")
            continue;
        if (!mathToken.isEmpty() || token.size() > 16)
            return false;
        mathToken = QString::fromLatin1(token);
    }

    const QString nameAndRange = function + QLatin1Char('\n') + range;
    const auto candidates = byNameAndRange.constFind(nameAndRange);
    const FunInfo *fun = nullptr;
    if (candidates == byNameAndRange.constEnd()) {
        // A reading in the base unit: its range named with prefix and unit, its unit bare.
        const FunInfo *fi = byNameAndPrefixedRange.value(nameAndRange);
        if (!fi || unit != unitSymbol(fi, QString()))
            return false;
        fun = fi;
        entry->baseUnit = true;
    } else {
        // A list in the index is never empty, since it comes into being with its first append.
        const FunInfo *first = candidates->first();
        const bool decibel = (unit == QLatin1String("dB") || unit == QLatin1String("dBm"))
                             && scalesToDecibel(first, true);
        if (isFreqOrPeriod(first)) {
            static const QStringList freqUnits{QStringLiteral("Hz"), QStringLiteral("kHz"),
                                               QStringLiteral("MHz")};
            static const QStringList periodUnits{QStringLiteral("s"), QStringLiteral("ms"),
                                                 QStringLiteral("us"), QStringLiteral("ns")};
            // With the input overloaded, a frequency or period line carries the voltage range's
            // unit instead of its own. The mark and the unit must agree: "input OL" with Hz is
            // refused, and so is a VAC unit without the mark.
            const bool inputUnit = unit == first->prefix + QLatin1String("VAC");
            if (entry->inputOverload != inputUnit)
                return false;
            if (!inputUnit
                && !(isFunction(first, QLatin1String("FREQ")) ? freqUnits : periodUnits)
                        .contains(unit))
                return false;
            fun = first;
        } else if (isTemperature(first)) {
            if (unit == temperatureSymbol(QStringLiteral("C")))
                entry->tempUnit = 'C';
            else if (unit == temperatureSymbol(QStringLiteral("F")))
                entry->tempUnit = 'F';
            else if (unit == QLatin1String("K"))
                entry->tempUnit = 'K';
            else
                return false;
            fun = first;
        } else if (decibel) {
            // The prefix of the range is not in a decibel unit: the ranges named alike (200 mV
            // and 200 V) draw and print alike, so the first one stands for both.
            fun = first;
            // The unit decides: a math token that does not yield the logged unit is replaced by
            // the plain decibel function for that unit.
            if (mathToken.isEmpty() || scaleUnit(mathToken) != unit)
                mathToken
                    = unit == QLatin1String("dB") ? QStringLiteral("DB") : QStringLiteral("DBM");
        } else {
            // Here the unit tells apart ranges with the same text: of two ranges named 200, "mV"
            // picks the one with prefix m and "V" the one without. With no match fun stays null
            // and the line is bad.
            for (const FunInfo *fi : *candidates) {
                if (fi->prefix + unitSymbol(fi, QString()) == unit) {
                    fun = fi;
                    break;
                }
            }
        }
    }
    if (!fun)
        return false;
    entry->fun = fun;
    entry->unit = shared(unit);
    if (!mathToken.isEmpty()) {
        entry->mathOn = true;
        // Scaling is held as mathOn with an empty function name, so an empty name alone does not
        // mean that math was off.
        entry->mathFunction = shared(mathToken == QLatin1String("SCAL") ? QString() : mathToken);
    }
    return true;
}

LogReader::Result LogReader::read(const QString &path, const std::atomic<bool> &cancel,
                                  std::atomic<qint64> &bytesDone)
{
    Result result;
    const QFileInfo info(path);
    // A pipe or a device would hold the reading up for ever.
    if (!info.isFile()) {
        result.error = info.exists()
                           ? QCoreApplication::translate("LogOpener", "It is not a regular file.")
                           : QCoreApplication::translate("LogOpener", "The file does not exist.");
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }

    // Line numbers count from 1, so a firstBadLine of 0 means there was none.
    auto bad = [&result](qint64 lineNumber) {
        if (result.badLines++ == 0)
            result.firstBadLine = lineNumber;
    };
    auto take = [&](const QByteArray &line) {
        ++result.lines;
        LogEntry entry;
        switch (parseLine(line, &entry)) {
        case Line::Entry:
            entry.line = result.lines;
            result.entries.push_back(entry);
            break;
        case Line::Skipped:
            break;
        case Line::Bad:
            bad(result.lines);
            break;
        }
    };

    // Holds the part of a line seen so far, as a line may run across blocks. Once overlong is set,
    // bytes are dropped up to the next line feed and the whole line counts as one bad line.
    QByteArray pending;
    bool overlong = false;
    bool atStart = true;
    qint64 done = 0;
    while (!file.atEnd()) {
        // Relaxed order is enough: the flag and the byte count each stand alone and announce no
        // other data. What was parsed before the cancel stays in the result.
        if (cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        QByteArray block = file.read(1 << 16);
        // An empty block ends the loop, with an error only if the file reports one; entries
        // already taken are kept beside it.
        if (block.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                result.error = file.errorString();
            break;
        }
        done += block.size();
        bytesDone.store(done, std::memory_order_relaxed);
        int from = 0;
        if (atStart) {
            atStart = false;
            // A UTF-8 byte order mark would otherwise become part of the first field and make the
            // first line bad.
            if (block.startsWith("\xEF\xBB\xBF"))
                from = 3;
        }
        while (from < block.size()) {
            const int lf = block.indexOf('\n', from);
            const int end = lf < 0 ? block.size() : lf;
            if (!overlong) {
                // The one extra byte leaves room for a carriage return, which parseLine() removes
                // before it applies the exact limit.
                if (pending.size() + (end - from) > maxLineBytes + 1) {
                    overlong = true;
                    pending.clear();
                } else {
                    pending.append(block.constData() + from, end - from);
                }
            }
            if (lf < 0)
                break;
            if (overlong) {
                ++result.lines;
                bad(result.lines);
                overlong = false;
            } else {
                // A blank line is taken too and counts as bad, having one field instead of eight.
                take(pending);
            }
            pending.clear();
            from = lf + 1;
        }
    }
    // A last line without its line feed.
    if (overlong) {
        ++result.lines;
        bad(result.lines);
    } else if (!pending.isEmpty()) {
        // A file that ends in a line feed leaves nothing pending, so no empty line is counted
        // after it.
        take(pending);
    }
    return result;
}

QString LogReader::readingText(const LogEntry &entry)
{
    const FunInfo *fun = entry.fun;
    if (!fun)
        return QString();
    if (entry.overload || entry.inputOverload)
        return QStringLiteral("OL");
    const FunInfo plain = plainCopy(fun);
    // The exponent leads from base unit to prefixed unit, so dividing goes back: with exponent -3,
    // a logged 1.5 becomes 1500, which is above the continuity threshold.
    const double inBaseUnit = entry.value / std::pow(10.0, plain.exponent);
    // The meter's open circuit is logged at full scale: continuity above its threshold,
    // a diode at the top of its range.
    if (isFunction(fun, QLatin1String("CONT")) && inBaseUnit > 1200)
        return QStringLiteral("OPEN");
    if (isFunction(fun, QLatin1String("DIOD"))) {
        // The range is put through the readings' own formatter, so that the comparison uses full
        // scale as it would be written.
        const double fullScale
            = ReadingParser::formatReading(QByteArray::number(plain.range, 'f', 10), 6, &plain)
                  .toDouble();
        if (entry.value >= fullScale)
            return QStringLiteral("OPEN");
    }
    const int digits = ReadingParser::readingDigits(fun);
    QString text;
    if (isFreqOrPeriod(fun)) {
        text = QString::number(entry.value, 'g', 6);
        if (text == QLatin1String("0"))
            return QStringLiteral("+0.00000");
        if (!text.startsWith(QLatin1Char('-')) && !text.startsWith(QLatin1Char('+')))
            text.prepend(QLatin1Char('+'));
        // Room for the digits, the sign and the decimal point; the rest is cut, not rounded. With
        // 5 digits "+50.0012" becomes "+50.001".
        text.truncate(digits + 2);
        return text;
    }
    // The value is in the range's prefixed unit, or in the base unit: then the text is made
    // as the meter gave it on its range and written in the base unit as the recording did.
    FunInfo unscaled = plain;
    // The number passed below is already in the prefixed unit; with the natural exponent it would
    // be scaled a second time.
    unscaled.exponent = 0;
    // With exponent 3, a base unit value of 0.15 is formatted as 150, and BaseUnit::text() then
    // turns that text back.
    const double prefixed
        = entry.baseUnit ? entry.value * std::pow(10.0, plain.exponent) : entry.value;
    text = ReadingParser::formatReading(QByteArray::number(prefixed, 'g', 17), digits, &unscaled);
    // "-0.00000" (a small negative reading) is logged as -0.
    if (std::signbit(entry.value) && text.startsWith(QLatin1Char('+')))
        text[0] = QLatin1Char('-');
    return entry.baseUnit ? BaseUnit::text(text, plain.exponent) : text;
}

DmmData *LogReader::makeReading(const LogEntry &entry)
{
    const QString text = readingText(entry);
    auto *data = new DmmData(text.toLatin1(), entry.fun);
    data->setText(text);
    data->setValue(entry.value);
    // The instant is kept but not the logged offset: the time shows in the zone of the machine
    // that opens the log.
    data->setTime(QDateTime::fromMSecsSinceEpoch(entry.msecs));
    data->setOverload(entry.overload);
    data->setInputOverload(entry.inputOverload);
    // A frequency or period unit varies from reading to reading and does not follow from the
    // descriptor, so the logged one is set.
    if (isFreqOrPeriod(entry.fun))
        data->setUnit(entry.unit);
    data->mathOn = entry.mathOn;
    data->mathFunction = entry.mathFunction;
    data->relative = entry.relative;
    data->baseUnit = entry.baseUnit;
    if (entry.tempUnit)
        data->tempUnit = QString(QLatin1Char(entry.tempUnit));
    return data;
}

AllRecord LogReader::allRecord(const LogEntry &entry, const QString &valueText)
{
    // Must come first: parseLine() gives a gap no descriptor, and the lines below need one.
    if (entry.kind == LogEntry::Gap)
        return AllRecord::gap(QDateTime::fromMSecsSinceEpoch(entry.msecs), qint64(entry.value));
    AllRecord r;
    r.time = QDateTime::fromMSecsSinceEpoch(entry.msecs);
    r.function = RecordFormat::functionText(entry.fun, entry.relative);
    r.range = RecordFormat::rangeText(entry.fun, entry.baseUnit);
    r.unit = entry.unit;
    r.value = valueText;
    return r;
}
