#pragma once

#include "SerialDev.h"

#include <QString>

// The LAN link: a VISA TCP/IP instrument session to the meter at an address or host name.
class VISALan : public SerialDev
{
    Q_OBJECT

public:
    explicit VISALan(const QString &ip, QObject *parent = nullptr);

    bool establish() override;

    // An IPv6 address goes in brackets, so that its colons are not taken for the resource's.
    QString resourceName() const;

private:
    void explainFailure();

    QString ip;
};
