#pragma once

#include "SerialDev.h"

#include <QList>
#include <QString>
#include <QStringList>

class USBNotification;

// One USB instrument found by the last enumeration.
class UsbDevice
{
public:
    explicit UsbDevice(const QString &resource)
        : resource(resource)
    {
    }

    QString resource; // the VISA resource string exactly as the search returned it
};

// The USB link: enumerates the VISA USB instruments, opens the chosen one, and reports the
// meter's USB arrival and removal while it exists.
class VISAUSB : public SerialDev
{
    Q_OBJECT

public:
    explicit VISAUSB(QObject *parent = nullptr);
    ~VISAUSB() override;

    // Opens the current instrument; says why not (none found, the chosen one missing, VISA's
    // status) in errorString().
    bool establish() override;

    // Enumerates again; refused while the link is open or being opened.
    bool refresh();
    QList<UsbDevice *> devices() const { return deviceList; }
    void setCurrentDevice(UsbDevice *device) { currentDevice = device; }
    UsbDevice *current() const { return currentDevice; }
    // Makes the instrument of `resource` current. When the last enumeration did not find it,
    // none is: the link then opens no other instrument in its place.
    bool choose(const QString &resource);

    USBNotification *notification() const { return notificationWindow; }

signals:
    void usbRefreshed(int usbcnt);
    void usbRemoved();
    void usbArrival();

public slots:
    void slotUsbRemoved();
    void slotUsbArrival();

private:
    void clearDevices();

    QList<UsbDevice *> deviceList;
    UsbDevice *currentDevice = nullptr;
    QString missingResource;
    USBNotification *notificationWindow = nullptr;
};

// The USB instruments that answer an open within 2000 ms, in enumeration order.
QStringList findUsbInstruments();
