/*
 * Keeps a list of the USB instruments VISA finds, holds one of them as current and opens a session
 * on it. refresh() renews the resource manager and builds the list, and establish() opens on that
 * same manager, so a listing has to succeed before an open can. The notification window's two
 * signals lead to slots that pass the news on, list again and send the new count.
 * findUsbInstruments() stands apart from the class and works on a manager of its own.
 */
#include "VISAUSB.h"

#include "USBNotification.h"
#include "VisaBackend.h"

#include <QPointer>

namespace {

// The USB instrument resources VISA lists on `rm`, in its order; false when the search fails
// (VISA reports no match as a failure too).
bool findUsbResources(ViSession rm, QStringList *found)
{
    ViFindList findList = 0;
    ViUInt32 count = 0;
    ViChar description[VI_FIND_BUFLEN] = {};
    if (viFindRsrc(rm, "USB?*INSTR", &findList, &count, description) < VI_SUCCESS)
        return false;
    for (ViUInt32 i = 0; i < count; ++i) {
        // viFindRsrc has already written the first match into description, so viFindNext is called
        // from the second one on.
        if (i > 0)
            viFindNext(findList, description);
        found->append(QString::fromLatin1(description));
    }
    viClose(findList);
    return true;
}

} // namespace

VISAUSB::VISAUSB(QObject *parent)
    : SerialDev(parent)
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
    // The window goes first, so that no USB event can start a refresh() while the link is being
    // taken down. The manager is closed after the session that was opened on it.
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
    // Pointers handed out by devices() or current() are dead after this. currentDevice points into
    // the list, so it is reset with it.
    qDeleteAll(deviceList);
    deviceList.clear();
    currentDevice = nullptr;
}

bool VISAUSB::refresh()
{
    // The instrument being opened on another thread must stay where it is.
    if (isOpen() || isBusy() || established)
        return false;
    // A new listing also drops an earlier choice: with two instruments and the second chosen, the
    // first is current again afterwards, and the caller has to call choose() once more.
    missingResource.clear();
    clearDevices();
    if (!renewResourceManager())
        return false;
    QStringList resources;
    if (!findUsbResources(resourceManager, &resources)) {
        // With nothing found the manager is closed and zeroed here, so that the destructor does
        // not close it a second time.
        viClose(resourceManager);
        resourceManager = 0;
        return false;
    }
    for (const QString &resource : resources)
        deviceList.append(new UsbDevice(resource));
    if (!deviceList.isEmpty())
        currentDevice = deviceList.first();
    return true;
}

bool VISAUSB::choose(const QString &resource)
{
    for (UsbDevice *device : deviceList) {
        if (device->resource == resource) {
            currentDevice = device;
            missingResource.clear();
            return true;
        }
    }
    // Leaving the old device current would let establish() open an instrument nobody asked for.
    // The name is kept for its error message.
    currentDevice = nullptr;
    missingResource = resource;
    return false;
}

bool VISAUSB::establish()
{
    if (isOpen() || established)
        return established;
    setErrorString(QString());
    if (!currentDevice) {
        setErrorString(missingResource.isEmpty()
                           ? tr("No USB instrument was found.")
                           : tr("The USB instrument %1 is not connected.").arg(missingResource));
        return false;
    }
    // The bytes stay in a local because viOpen reads them through a bare pointer.
    const QByteArray resource = currentDevice->resource.toLatin1();
    const ViStatus status
        = viOpen(resourceManager, resource.constData(), VI_NULL, openTimeoutMs, &session);
    if (status < VI_SUCCESS) {
        session = 0;
        setErrorString(
            SerialDev::tr("Cannot open %1 (%2).")
                .arg(currentDevice->resource, QString::fromStdString(zvisa::statusName(status))));
        return false;
    }
    viSetAttribute(session, VI_ATTR_TMO_VALUE, ViAttrState(timeoutMs.load()));
    established = true;
    return true;
}

void VISAUSB::slotUsbRemoved()
{
    // A receiver must not delete us synchronously; if one does anyway, stop here.
    QPointer<VISAUSB> self(this);
    // The removal is announced before the list is renewed, so a receiver that closes the link here
    // lets refresh() go ahead. While the link stays open refresh() is refused, and the count sent
    // is that of the old list.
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
    QStringList resources;
    // The result can be ignored: a failed search leaves the list empty and the loop does nothing.
    findUsbResources(rm, &resources);
    for (const QString &resource : resources) {
        const QByteArray name = resource.toLatin1();
        ViSession instrument = 0;
        if (viOpen(rm, name.constData(), VI_NULL, 2000, &instrument) >= VI_SUCCESS) {
            viClose(instrument);
            found.append(resource);
        }
    }
    viClose(rm);
    return found;
}
