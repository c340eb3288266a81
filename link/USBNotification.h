#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class QSocketNotifier;
class QTimer;
class VISAUSB;
struct udev;
struct udev_monitor;

// Hidden window that watches USB arrivals and removals and reports those of the meter's
// USB interface (vendor 0x0483, product 0x7540). The events come from a libudev monitor on
// usb_device events; each is turned into a device interface name of the form
// \\?\USB#VID_0483&PID_7540#<serial>#{A5DCBF10-6530-11D2-901F-00C04FB951ED} and goes through
// the same filter as any other source of such names. An arrival is reported once the meter
// can be opened: when the usbtmc node below the device has come (udev announces a node after
// its access rules are applied), or after a short wait when none comes.
class USBNotification : public QWidget
{
    Q_OBJECT

public:
    static constexpr quint16 meterVendorId = 0x0483;
    static constexpr quint16 meterProductId = 0x7540;
    // How long an arrival waits for the meter's usbtmc node before it is reported anyway.
    static constexpr int nodeWaitMs = 1000;

    explicit USBNotification(VISAUSB *owner);
    ~USBNotification() override;

    // Reads the vendor and product ids out of a device interface name; false when the name
    // carries no VID_/PID_ part or either id is zero (the ids are then left untouched).
    static bool parseDeviceName(const QString &name, quint16 &vid, quint16 &pid);

    // The device interface name for a udev usb_device event (its properties), or an empty
    // string when the event is not about a USB device.
    static QString deviceInterfaceName(const QMap<QString, QString> &properties);

    // Handles one device event: an arrival (`added`) or a removal of the device with the
    // given interface name. Emits arrival() or removed() and returns true only for the meter.
    bool deviceEvent(bool added, const QString &interfaceName);

    // Handles one udev event given by its properties (ACTION, SUBSYSTEM, DEVTYPE, DEVPATH,
    // PRODUCT, ...): a usb_device event of the meter (true), or the add or removal of a
    // usbtmc node (true when it completes the meter's arrival).
    bool udevEvent(const QMap<QString, QString> &properties);

    // An arrival of the meter waits for its usbtmc node.
    bool isArrivalPending() const;

    // Whether the udev monitor is running (false on systems without udev).
    bool isRegistered() const { return notificationHandle != nullptr; }

signals:
    void removed();
    void arrival();

private:
    void readMonitor();
    bool usbtmcNodeEvent(bool added, const QString &devpath);
    void reportPendingArrival();

    // The meter's device path and interface name while its arrival waits for the node.
    QString pendingDevpath;
    QString pendingName;
    QTimer *nodeTimer = nullptr;
    // usbtmc nodes that came before their device's add event, by device path.
    QStringList earlyNodes;

    VISAUSB *owner;
    udev_monitor *notificationHandle = nullptr;
    udev *udevContext = nullptr;
    QSocketNotifier *notifier = nullptr;
};
