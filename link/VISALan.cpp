#include "VISALan.h"

#include "ConnectionAddress.h"

VISALan::VISALan(const QString &ip, QObject *parent)
    : SerialDev(parent)
    , ip(ip)
{
}

QString VISALan::resourceName() const
{
    return QStringLiteral("TCPIP0::%1::INSTR").arg(ConnectionAddress::resourceHost(ip));
}

bool VISALan::establish()
{
    if (isOpen() || established)
        return established;
    if (!openSession(resourceName())) {
        explainFailure();
        return false;
    }
    viSetAttribute(session, VI_ATTR_TMO_VALUE, ViAttrState(timeoutMs.load()));
    viSetAttribute(session, VI_ATTR_TCPIP_NODELAY, VI_TRUE);
    established = true;
    return true;
}

void VISALan::explainFailure()
{
    // A name that does not resolve looks like any other unreachable meter to VISA; the user
    // can mend a mistyped name, so it is worth saying.
    if (ConnectionAddress::isNumeric(ip))
        return;
    if (!ConnectionAddress::resolves(ip))
        setErrorString(tr("The host name %1 does not resolve.").arg(ip));
}
