#include "VISALan.h"

VISALan::VISALan(const QString &ip, QObject *parent) : SerialDev(parent), ip(ip) {}

QString VISALan::resourceName() const
{
    return QStringLiteral("TCPIP0::%1::INSTR").arg(ip);
}

bool VISALan::open()
{
    if (isOpen())
        return false;
    if (resourceManager) {
        viClose(resourceManager);
        resourceManager = 0;
    }
    if (viOpenDefaultRM(&resourceManager) < VI_SUCCESS) {
        resourceManager = 0;
        return false;
    }
    const QByteArray resource = resourceName().toLatin1();
    if (viOpen(resourceManager, resource.constData(), VI_NULL, openTimeoutMs, &session) < VI_SUCCESS) {
        session = 0;
        viClose(resourceManager);
        resourceManager = 0;
        return false;
    }
    viSetAttribute(session, VI_ATTR_TMO_VALUE, ioTimeoutMs);
    viSetAttribute(session, VI_ATTR_TCPIP_NODELAY, VI_TRUE);
    return SerialDev::open();
}
