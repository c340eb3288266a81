/*
 * Loads and stores the program's options as an INI file with the groups Options, Chart and Alarms.
 * Reading goes through small helpers that put a default in place of a value that is missing or
 * unusable, so one bad key does not spoil the others. Writing overwrites the keys in Options but
 * rebuilds Chart and Alarms from nothing, since these two exist only while they hold something.
 * What write() leaves out must therefore be what read() assumes for a missing key; a change to one
 * side needs the same change on the other.
 */
#include "OptionsFile.h"

#include "ConnectionAddress.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QSettings>

#include <cmath>

#include <functional>

Q_LOGGING_CATEGORY(lcOptions, "zerlin.options")

namespace OptionsFile {

namespace {
// The fastest line Linux serial drivers offer.
constexpr int maxBaudRate = 4000000;
} // namespace

namespace {
// A value of the file, or `fallback` when the key is missing, does not convert or fails `ok`.
int intValue(const QSettings &settings, const QString &key, int fallback,
             const std::function<bool(int)> &ok)
{
    // A missing key gives an empty text, which does not convert. Neither do "12.5" or a number too
    // large for an int, so all of these end at the fallback.
    bool converted = false;
    const int value = settings.value(key).toString().trimmed().toInt(&converted);
    // `ok` sees only converted values. With the check for 0 to 2, "2" passes and "3" gives the
    // fallback; nothing is clamped to the nearest bound.
    return converted && ok(value) ? value : fallback;
}

bool boolValue(const QSettings &settings, const QString &key, bool fallback)
{
    // Upper and lower case are alike and 1 and 0 count too, which helps with files edited by hand.
    // Other words, such as "yes", give the fallback.
    const QString text = settings.value(key).toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

// One line of printable text: a value with control characters was not written by us.
QString textValue(const QSettings &settings, const QString &key, const QString &fallback)
{
    // A tab is a control character as well. One such character discards the whole value, not just
    // itself.
    const QString text = settings.value(key, fallback).toString();
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return fallback;
    return text;
}
} // namespace

StoredOptions read(const QString &path)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Options"));
    // `d` stays untouched as the source of the fallbacks, while `o` is filled. Fields that are not
    // assigned below keep the same defaults.
    const StoredOptions d;
    StoredOptions o;
    const auto positive = [](int v) { return v >= 1; };
    // The two window blobs are not checked here; the window judges them when
    // OptionsBinding::toWindow() restores them.
    o.geometry = settings.value(QStringLiteral("Geometry")).toByteArray();
    o.state = settings.value(QStringLiteral("State")).toByteArray();
    o.samplePoints = intValue(settings, QStringLiteral("SamplePoints"), d.samplePoints, positive);
    o.infinite = boolValue(settings, QStringLiteral("Infinite"), d.infinite);
    o.sampleRate = intValue(settings, QStringLiteral("SampleRate"), d.sampleRate,
                            [](int v) { return v >= 0; });
    o.skipRepeat = boolValue(settings, QStringLiteral("SkipRepeat"), d.skipRepeat);
    o.portType = intValue(settings, QStringLiteral("PortType"), d.portType,
                          [](int v) { return v >= 0 && v <= 2; });
    o.ip = textValue(settings, QStringLiteral("IP"), d.ip).trimmed();
    // An empty address is a legal setting and skips the check. It must be trimmed before this
    // point, or blanks alone would be taken for an address to check.
    if (!o.ip.isEmpty() && !ConnectionAddress::isValid(o.ip))
        o.ip = d.ip;
    o.rs232Port = textValue(settings, QStringLiteral("RS232Port"), d.rs232Port);
    o.rs232BaudRate = intValue(settings, QStringLiteral("RS232BaudRate"), d.rs232BaudRate,
                               [](int v) { return v >= 1 && v <= maxBaudRate; });
    o.rs232Parity = intValue(settings, QStringLiteral("RS232Parity"), d.rs232Parity,
                             [](int v) { return v >= 0 && v <= 2; });
    // Stop bits are kept as tens, 10 being one stop bit. A hand-written 1 or 2 is thus out of
    // range and gives the default.
    o.rs232StopBit = intValue(settings, QStringLiteral("RS232StopBit"), d.rs232StopBit,
                              [](int v) { return v == 10 || v == 15 || v == 20; });
    // Unlike the axis names below, the match is case-sensitive: "cn" gives "EN".
    o.language = settings.value(QStringLiteral("Language")).toString() == QLatin1String("CN")
                     ? QStringLiteral("CN")
                     : QStringLiteral("EN");
    o.reconnect = boolValue(settings, QStringLiteral("ReconnectAutomatically"), d.reconnect);
    o.logReadings = boolValue(settings, QStringLiteral("LogReadings"), d.logReadings);
    o.logFile = textValue(settings, QStringLiteral("LogFile"), d.logFile);
    o.oneSetPerFunction
        = boolValue(settings, QStringLiteral("OneSetPerFunction"), d.oneSetPerFunction);
    settings.endGroup();

    settings.beginGroup(QStringLiteral("Chart"));
    // Without the group, or with an unknown name, neither branch below applies and the axis stays
    // including zero. The logarithmic flag is read on its own and can go with each of the three
    // modes.
    const QString axis = settings.value(QStringLiteral("ValueAxis")).toString().trimmed();
    o.valueAxisLog = boolValue(settings, QStringLiteral("Logarithmic"), false);
    if (axis.compare(QLatin1String("Fit"), Qt::CaseInsensitive) == 0) {
        o.valueAxis = StoredOptions::ValueAxis::Fit;
    } else if (axis.compare(QLatin1String("Manual"), Qt::CaseInsensitive) == 0) {
        bool lowOk = false;
        bool highOk = false;
        const double lo = settings.value(QStringLiteral("Lowest")).toString().toDouble(&lowOk);
        const double hi = settings.value(QStringLiteral("Highest")).toString().toDouble(&highOk);
        // A range that is no range is no manual axis: the data decide then.
        if (lowOk && highOk && std::isfinite(lo) && std::isfinite(hi) && lo < hi) {
            o.valueAxis = StoredOptions::ValueAxis::Manual;
            o.valueAxisLowest = lo;
            o.valueAxisHighest = hi;
        } else {
            // Reached for example with Lowest=5 and Highest=5, or when one limit is missing. The
            // range fields then keep their defaults, 0 and 1.
            o.valueAxis = StoredOptions::ValueAxis::Fit;
        }
    }
    settings.endGroup();

    settings.beginGroup(QStringLiteral("Alarms"));
    o.alarmBeep = boolValue(settings, QStringLiteral("Beep"), false);
    // A missing array has size 0, so the loop does not run.
    const int n = settings.beginReadArray(QStringLiteral("Band"));
    for (int i = 0; i < n; ++i) {
        settings.setArrayIndex(i);
        AlarmBand b;
        b.set = textValue(settings, QStringLiteral("Set"), QString()).trimmed();
        // Reads relative to the current array index, so setArrayIndex() has to come first. A
        // missing key does not convert and so means no limit, not a limit of 0.
        const auto limit = [&settings](const QString &key, bool *has, double *v) {
            bool ok = false;
            const double x = settings.value(key).toString().toDouble(&ok);
            // Only a finite number is a limit; anything else is no limit.
            *has = ok && std::isfinite(x);
            *v = *has ? x : 0;
        };
        limit(QStringLiteral("Lower"), &b.hasLower, &b.lower);
        limit(QStringLiteral("Upper"), &b.hasUpper, &b.upper);
        // Entries without effect are skipped, so the list may end up shorter than the stored
        // array.
        if (b.isSet())
            o.alarms.append(b);
    }
    settings.endArray();
    settings.endGroup();
    return o;
}

bool write(const QString &path, const StoredOptions &o)
{
    // The existing file is merged, not replaced: keys of the Options group that are not named
    // below survive.
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Options"));
    settings.setValue(QStringLiteral("Geometry"), o.geometry);
    settings.setValue(QStringLiteral("State"), o.state);
    settings.setValue(QStringLiteral("SamplePoints"), o.samplePoints);
    settings.setValue(QStringLiteral("Infinite"), o.infinite);
    settings.setValue(QStringLiteral("SampleRate"), o.sampleRate);
    settings.setValue(QStringLiteral("SkipRepeat"), o.skipRepeat);
    settings.setValue(QStringLiteral("PortType"), o.portType);
    settings.setValue(QStringLiteral("IP"), o.ip);
    settings.setValue(QStringLiteral("RS232Port"), o.rs232Port);
    // For values in range the cast does not change the text. A negative one would become a huge
    // number, -1 for instance 4294967295, which intValue() refuses at the next reading.
    settings.setValue(QStringLiteral("RS232BaudRate"), uint(o.rs232BaudRate));
    settings.setValue(QStringLiteral("RS232Parity"), uint(o.rs232Parity));
    settings.setValue(QStringLiteral("RS232StopBit"), uint(o.rs232StopBit));
    settings.setValue(QStringLiteral("Language"), o.language);
    // Removing matters as much as leaving out: a key from an earlier write would otherwise stay in
    // the file and bring the old value back.
    const auto setOrRemove = [&settings](const QString &key, const QVariant &value, bool keep) {
        if (keep)
            settings.setValue(key, value);
        else
            settings.remove(key);
    };
    // A switch is its own keep flag, so only true is ever stored; a removed key reads back as the
    // default, false.
    setOrRemove(QStringLiteral("ReconnectAutomatically"), o.reconnect, o.reconnect);
    setOrRemove(QStringLiteral("LogReadings"), o.logReadings, o.logReadings);
    setOrRemove(QStringLiteral("LogFile"), o.logFile, !o.logFile.isEmpty());
    setOrRemove(QStringLiteral("OneSetPerFunction"), true, o.oneSetPerFunction);
    settings.endGroup();

    // Clears the old group first, so that Lowest and Highest do not outlive a change from Manual
    // to Fit. The name is relative to the open group, so Options must have been closed before.
    settings.remove(QStringLiteral("Chart"));
    if (o.valueAxis != StoredOptions::ValueAxis::IncludingZero || o.valueAxisLog) {
        settings.beginGroup(QStringLiteral("Chart"));
        if (o.valueAxis == StoredOptions::ValueAxis::Fit) {
            settings.setValue(QStringLiteral("ValueAxis"), QStringLiteral("Fit"));
        } else if (o.valueAxis == StoredOptions::ValueAxis::Manual) {
            settings.setValue(QStringLiteral("ValueAxis"), QStringLiteral("Manual"));
            // Seventeen significant digits bring back exactly the same double.
            settings.setValue(QStringLiteral("Lowest"),
                              QString::number(o.valueAxisLowest, 'g', 17));
            settings.setValue(QStringLiteral("Highest"),
                              QString::number(o.valueAxisHighest, 'g', 17));
        }
        // An axis that includes zero but is logarithmic stores this key alone; the missing
        // ValueAxis reads back as including zero.
        if (o.valueAxisLog)
            settings.setValue(QStringLiteral("Logarithmic"), true);
        settings.endGroup();
    }

    settings.remove(QStringLiteral("Alarms"));
    // Filtered before writing, so that the array indexes have no gaps and the group is created
    // only if a band remains.
    AlarmBands bands;
    for (const AlarmBand &b : o.alarms)
        if (b.isSet())
            bands.append(b);
    if (!bands.isEmpty()) {
        settings.beginGroup(QStringLiteral("Alarms"));
        // The beep is stored only along with a band; with no band left it reads back as off.
        if (o.alarmBeep)
            settings.setValue(QStringLiteral("Beep"), true);
        settings.beginWriteArray(QStringLiteral("Band"), bands.size());
        for (int i = 0; i < bands.size(); ++i) {
            const AlarmBand &b = bands.at(i);
            settings.setArrayIndex(i);
            settings.setValue(QStringLiteral("Set"), b.set);
            // The shortest text that reads back as the same number: 1.6, not 1.6000000000000001.
            const int shortest = QLocale::FloatingPointShortest;
            // A limit that is not set gets no key at all, because 0 is a valid limit and could not
            // stand for none.
            if (b.hasLower)
                settings.setValue(QStringLiteral("Lower"), QString::number(b.lower, 'g', shortest));
            if (b.hasUpper)
                settings.setValue(QStringLiteral("Upper"), QString::number(b.upper, 'g', shortest));
        }
        settings.endArray();
        settings.endGroup();
    }
    // Forces the file out now. Without it the writing would happen later, and the status below
    // would not yet tell of a failure.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qCWarning(lcOptions) << "options could not be written to" << path;
        return false;
    }
    return true;
}

} // namespace OptionsFile
