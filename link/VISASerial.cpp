#include "VISASerial.h"

#include "VisaBackend.h"

VISASerial::VISASerial(const SerialSettings &settings, QObject *parent)
    : SerialDev(parent)
    , settings(settings)
{
    byteStream = true;
}

QString VISASerial::resourceName(const QString &port)
{
    if (port.startsWith(QLatin1String("COM")))
        return QStringLiteral("ASRL%1::INSTR").arg(port.mid(3));
    QString location = port;
    if (!location.startsWith(QLatin1Char('/')))
        location.prepend(QLatin1String("/dev/"));
    return QStringLiteral("ASRL%1::INSTR").arg(location);
}

bool VISASerial::establish()
{
    if (isOpen() || established)
        return established;
    if (!openSession(resourceName(settings.port)))
        return false;
    // A setting the line refuses fails the open: a link that opened at other settings than
    // the meter's would only ever time out, with no word why. A negative number stays
    // negative on its way to VISA, where no line setting is that large.
    struct Setting
    {
        ViAttr attr;
        qint64 value;
        QString text;
    };
    const Setting line[] = {
        {VI_ATTR_TMO_VALUE, qint64(timeoutMs.load()), QString()},
        {VI_ATTR_ASRL_BAUD, settings.baudRate, tr("%1 baud").arg(settings.baudRate)},
        {VI_ATTR_ASRL_DATA_BITS, 8, tr("8 data bits")},
        {VI_ATTR_ASRL_PARITY, settings.parity, tr("parity code %1").arg(settings.parity)},
        {VI_ATTR_ASRL_STOP_BITS, settings.stopBits, tr("stop bits code %1").arg(settings.stopBits)},
    };
    for (const Setting &s : line) {
        const ViStatus status = viSetAttribute(session, s.attr, ViAttrState(s.value));
        if (status >= VI_SUCCESS)
            continue;
        const QString why = QString::fromStdString(zvisa::statusName(status));
        setErrorString(
            s.text.isEmpty()
                ? tr("The serial port %1 refused its settings (%2).").arg(settings.port, why)
                : tr("The serial port %1 cannot be set to %2 (%3).")
                      .arg(settings.port, s.text, why));
        viClose(session);
        session = 0;
        return false;
    }
    established = true;
    return true;
}
