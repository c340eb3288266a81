#pragma once

#include "SerialDev.h"
#include "SerialSettings.h"

#include <QString>

// The RS232 link: a VISA serial instrument session with the driver's line settings.
class VISASerial : public SerialDev
{
    Q_OBJECT

public:
    explicit VISASerial(const SerialSettings &settings, QObject *parent = nullptr);

    bool establish() override;

    // "COM3" gives ASRL3::INSTR; any other port is named by its device path
    // ("ttyUSB0" and "/dev/ttyUSB0" both give ASRL/dev/ttyUSB0::INSTR).
    static QString resourceName(const QString &port);

private:
    SerialSettings settings;
};
