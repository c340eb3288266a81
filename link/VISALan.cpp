#include "VISALan.h"

VISALan::VISALan(const QString &ip, QObject *parent) : SerialDev(parent), ip(ip) {}

QString VISALan::resourceName() const
{
    return QStringLiteral("TCPIP0::%1::INSTR").arg(ip);
}

bool VISALan::open()
{
    if (isOpen() || !openSession(resourceName()))
        return false;
    viSetAttribute(session, VI_ATTR_TMO_VALUE, ViAttrState(timeoutMs.load()));
    viSetAttribute(session, VI_ATTR_TCPIP_NODELAY, VI_TRUE);
    return SerialDev::open();
}
