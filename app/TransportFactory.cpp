/*
 * Turns an accepted connection choice into a new link object, which the caller takes over. For LAN
 * and RS232 the choice is stored in the driver first and the link is built from the stored value,
 * so the order of those two steps matters.
 */
#include "TransportFactory.h"

#include "DlgDevChoose.h"
#include "VISALan.h"
#include "VISASerial.h"
#include "VISAUSB.h"
#include "Zerlin.h"

namespace TransportFactory {

VISAUSB *createUsbTransport(const QString &resource)
{
    auto *usb = new VISAUSB;
    // Fills the device list searched below.
    usb->refresh();
    for (UsbDevice *device : usb->devices()) {
        if (device->resource == resource) {
            usb->setCurrentDevice(device);
            break;
        }
    }
    return usb;
}

SerialDev *create(const ConnectionChoice &choice, Zerlin &driver)
{
    switch (choice.portType) {
    case DlgDevChoose::USB:
        return createUsbTransport(choice.usbResource);
    case DlgDevChoose::LAN:
        driver.setIp(choice.ip);
        return new VISALan(driver.ip());
    case DlgDevChoose::RS232:
        driver.serialSettings() = choice.serial;
        return new VISASerial(driver.serialSettings());
    default:
        return nullptr;
    }
}

} // namespace TransportFactory
