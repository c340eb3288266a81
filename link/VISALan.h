#pragma once

#include "SerialDev.h"

#include <QString>

// The LAN link: a VISA TCP/IP instrument session to the meter at an IP address.
class VISALan : public SerialDev
{
    Q_OBJECT

public:
    explicit VISALan(const QString &ip, QObject *parent = nullptr);

    bool open() override;

    QString resourceName() const;

private:
    QString ip;
};
