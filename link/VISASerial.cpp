#include "VISASerial.h"

VISASerial::VISASerial(const SerialSettings &settings, QObject *parent)
    : SerialDev(parent), settings(settings)
{}

QString VISASerial::resourceName(const QString &port)
{
    if (port.startsWith(QLatin1String("COM")))
        return QStringLiteral("ASRL%1::INSTR").arg(port.mid(3));
    QString location = port;
    if (!location.startsWith(QLatin1Char('/')))
        location.prepend(QLatin1String("/dev/"));
    return QStringLiteral("ASRL%1::INSTR").arg(location);
}

bool VISASerial::open()
{
    if (isOpen() || !openSession(resourceName(settings.port)))
        return false;
    viSetAttribute(session, VI_ATTR_TMO_VALUE, ioTimeoutMs);
    viSetAttribute(session, VI_ATTR_ASRL_BAUD, ViAttrState(settings.baudRate));
    viSetAttribute(session, VI_ATTR_ASRL_DATA_BITS, 8);
    viSetAttribute(session, VI_ATTR_ASRL_PARITY, ViAttrState(settings.parity));
    viSetAttribute(session, VI_ATTR_ASRL_STOP_BITS, ViAttrState(settings.stopBits));
    return SerialDev::open();
}
