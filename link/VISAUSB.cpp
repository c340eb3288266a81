#include "VISAUSB.h"

#include "USBNotification.h"

#include <QPointer>

namespace {
const char usbExpression[] = "USB?*INSTR";
} // namespace

VISAUSB::VISAUSB(QObject *parent) : SerialDev(parent)
{
    refresh();
    emit usbRefreshed(deviceList.size());
    notificationWindow = new USBNotification(this);
    notificationWindow->hide();
    connect(notificationWindow, &USBNotification::removed, this, &VISAUSB::slotUsbRemoved);
    connect(notificationWindow, &USBNotification::arrival, this, &VISAUSB::slotUsbArrival);
}

VISAUSB::~VISAUSB()
{
    delete notificationWindow;
    notificationWindow = nullptr;
    close();
    if (resourceManager) {
        viClose(resourceManager);
        resourceManager = 0;
    }
    clearDevices();
}

void VISAUSB::clearDevices()
{
    qDeleteAll(deviceList);
    deviceList.clear();
    currentDevice = nullptr;
}

bool VISAUSB::refresh()
{
    if (isOpen())
        return false;
    clearDevices();
    if (resourceManager) {
        viClose(resourceManager);
        resourceManager = 0;
    }
    if (viOpenDefaultRM(&resourceManager) < VI_SUCCESS) {
        resourceManager = 0;
        return false;
    }
    ViFindList findList = 0;
    ViUInt32 count = 0;
    ViChar description[VI_FIND_BUFLEN] = {};
    if (viFindRsrc(resourceManager, usbExpression, &findList, &count, description) < VI_SUCCESS) {
        viClose(resourceManager);
        resourceManager = 0;
        return false;
    }
    for (ViUInt32 i = 0; i < count; ++i) {
        if (i > 0)
            viFindNext(findList, description);
        deviceList.append(new UsbDevice(QString::fromLatin1(description)));
    }
    viClose(findList);
    if (!deviceList.isEmpty())
        currentDevice = deviceList.first();
    return true;
}

bool VISAUSB::open()
{
    if (isOpen() || deviceList.isEmpty() || !currentDevice)
        return false;
    const QByteArray resource = currentDevice->resource.toLatin1();
    if (viOpen(resourceManager, resource.constData(), VI_NULL, openTimeoutMs, &session) < VI_SUCCESS) {
        session = 0;
        return false;
    }
    viSetAttribute(session, VI_ATTR_TMO_VALUE, ioTimeoutMs);
    return SerialDev::open();
}

void VISAUSB::slotUsbRemoved()
{
    // A receiver must not delete us synchronously; if one does anyway, stop here.
    QPointer<VISAUSB> self(this);
    emit usbRemoved();
    if (!self)
        return;
    refresh();
    emit usbRefreshed(deviceList.size());
}

void VISAUSB::slotUsbArrival()
{
    QPointer<VISAUSB> self(this);
    emit usbArrival();
    if (!self)
        return;
    refresh();
    emit usbRefreshed(deviceList.size());
}

QStringList findUsbInstruments()
{
    QStringList found;
    ViSession rm = 0;
    if (viOpenDefaultRM(&rm) < VI_SUCCESS)
        return found;
    ViFindList findList = 0;
    ViUInt32 count = 0;
    ViChar description[VI_FIND_BUFLEN] = {};
    if (viFindRsrc(rm, usbExpression, &findList, &count, description) < VI_SUCCESS) {
        viClose(rm);
        return found;
    }
    for (ViUInt32 i = 0; i < count; ++i) {
        if (i > 0)
            viFindNext(findList, description);
        ViSession instrument = 0;
        if (viOpen(rm, description, VI_NULL, 2000, &instrument) >= VI_SUCCESS) {
            viClose(instrument);
            found.append(QString::fromLatin1(description));
        }
    }
    viClose(rm);
    return found;
}
