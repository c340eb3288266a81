#include "OptionsFile.h"

#include <QLoggingCategory>
#include <QSettings>

Q_LOGGING_CATEGORY(lcOptions, "zerlin.options")

namespace OptionsFile {

StoredOptions read(const QString &path)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Options"));
    StoredOptions o;
    o.geometry = settings.value(QStringLiteral("Geometry")).toByteArray();
    o.state = settings.value(QStringLiteral("State")).toByteArray();
    o.samplePoints = settings.value(QStringLiteral("SamplePoints")).toInt();
    o.infinite = settings.value(QStringLiteral("Infinite")).toBool();
    o.sampleRate = settings.value(QStringLiteral("SampleRate")).toInt();
    o.skipRepeat = settings.value(QStringLiteral("SkipRepeat")).toBool();
    o.portType = settings.value(QStringLiteral("PortType")).toInt();
    o.ip = settings.value(QStringLiteral("IP")).toString();
    o.rs232Port = settings.value(QStringLiteral("RS232Port")).toString();
    o.rs232BaudRate = settings.value(QStringLiteral("RS232BaudRate")).toInt();
    o.rs232Parity = settings.value(QStringLiteral("RS232Parity")).toInt();
    o.rs232StopBit = settings.value(QStringLiteral("RS232StopBit")).toInt();
    o.language = settings.value(QStringLiteral("Language")).toString();
    o.reconnect = settings.value(QStringLiteral("ReconnectAutomatically")).toBool();
    o.logReadings = settings.value(QStringLiteral("LogReadings")).toBool();
    o.logFile = settings.value(QStringLiteral("LogFile")).toString();
    settings.endGroup();
    return o;
}

bool write(const QString &path, const StoredOptions &o)
{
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
    settings.setValue(QStringLiteral("RS232BaudRate"), uint(o.rs232BaudRate));
    settings.setValue(QStringLiteral("RS232Parity"), uint(o.rs232Parity));
    settings.setValue(QStringLiteral("RS232StopBit"), uint(o.rs232StopBit));
    settings.setValue(QStringLiteral("Language"), o.language);
    const auto setOrRemove = [&settings](const QString &key, const QVariant &value, bool keep) {
        if (keep)
            settings.setValue(key, value);
        else
            settings.remove(key);
    };
    setOrRemove(QStringLiteral("ReconnectAutomatically"), o.reconnect, o.reconnect);
    setOrRemove(QStringLiteral("LogReadings"), o.logReadings, o.logReadings);
    setOrRemove(QStringLiteral("LogFile"), o.logFile, !o.logFile.isEmpty());
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qCWarning(lcOptions) << "options could not be written to" << path;
        return false;
    }
    return true;
}

} // namespace OptionsFile
