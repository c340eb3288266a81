#include "SerialDev.h"

namespace {
// One reply per read; a reply that does not fit is dropped rather than split.
constexpr ViUInt32 readCount = 255;
} // namespace

SerialDev::SerialDev(QObject *parent) : QObject(parent) {}

SerialDev::~SerialDev()
{
    // Only the base close can run here; it closes the instrument session first, then the
    // resource manager it came from.
    SerialDev::close();
    if (resourceManager) {
        viClose(resourceManager);
        resourceManager = 0;
    }
}

bool SerialDev::open()
{
    if (openFlag)
        return false;
    openFlag = true;
    emit opened();
    return true;
}

void SerialDev::close()
{
    if (!openFlag)
        return;
    if (session)
        viClose(session);
    session = 0;
    openFlag = false;
    emit closed();
}

int SerialDev::write(QByteArray data)
{
    if (!session)
        return -1;
    ViUInt32 written = 0;
    const ViStatus status = viWrite(session, reinterpret_cast<ViConstBuf>(data.constData()),
                                    ViUInt32(data.size()), &written);
    if (status < VI_SUCCESS)
        return -1;
    return int(written);
}

bool SerialDev::readData()
{
    if (!session)
        return false;
    ViByte buffer[readCount + 1];
    ViUInt32 got = 0;
    const ViStatus status = viRead(session, buffer, readCount, &got);
    if (status != VI_SUCCESS || got == 0)
        return false;
    readBuffer = QByteArray(reinterpret_cast<const char *>(buffer), int(got));
    emit read(readBuffer);
    return true;
}
