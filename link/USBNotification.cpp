/*
 * Turns udev events into arrival() and removed() signals for one USB meter model. readMonitor()
 * copies each event into a property map, udevEvent() filters it, and deviceEvent() emits the
 * signal. An arrival is held back until the device's usbtmc node appears or nodeTimer runs out,
 * whichever is first. The held device lives in pendingDevpath and pendingName, which are set and
 * cleared together; earlyNodes remembers nodes that came before their device.
 */
#include "USBNotification.h"

#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <libudev.h>

namespace {
const QString usbDeviceClass = QStringLiteral("{A5DCBF10-6530-11D2-901F-00C04FB951ED}");

// Whether `devpath` lies below the device at `parent`.
bool isBelow(const QString &devpath, const QString &parent)
{
    // The added slash keeps port "1-1" from matching "1-10". An empty parent must be refused,
    // since a lone slash would match every absolute path.
    return !parent.isEmpty() && devpath.startsWith(parent + QLatin1Char('/'));
}
} // namespace

// Each failed step returns early and leaves the object without a notifier, so it exists but
// reports nothing from udev.
USBNotification::USBNotification(VISAUSB *owner)
    : QWidget(nullptr)
    , owner(owner)
{
    hide();
    nodeTimer = new QTimer(this);
    nodeTimer->setSingleShot(true);
    nodeTimer->setInterval(nodeWaitMs);
    connect(nodeTimer, &QTimer::timeout, this, &USBNotification::reportPendingArrival);
    udevContext = udev_new();
    if (!udevContext)
        return;
    // Events after udev has processed them when udevd runs; otherwise straight from the
    // kernel (containers, minimal systems), which carry the same identifying properties.
    const bool udevdRuns = QFileInfo::exists(QStringLiteral("/run/udev/control"));
    udev_monitor *monitor
        = udev_monitor_new_from_netlink(udevContext, udevdRuns ? "udev" : "kernel");
    if (!monitor)
        return;
    // The two filters are alternatives: an event passes if it matches either one. They are added
    // before receiving is enabled, so that no unfiltered event is queued.
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") < 0
        || udev_monitor_filter_add_match_subsystem_devtype(monitor, "usbmisc", nullptr) < 0
        || udev_monitor_enable_receiving(monitor) < 0) {
        udev_monitor_unref(monitor);
        return;
    }
    notificationHandle = monitor;
    notifier = new QSocketNotifier(udev_monitor_get_fd(monitor), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &USBNotification::readMonitor);
}

USBNotification::~USBNotification()
{
    // The notifier goes first because releasing the monitor closes the descriptor it watches; the
    // context is released last, after the monitor made from it.
    delete notifier;
    notifier = nullptr;
    if (notificationHandle)
        udev_monitor_unref(notificationHandle);
    if (udevContext)
        udev_unref(udevContext);
}

// The first '#' field holding both "VID_" and "PID_" decides, and later fields are not tried.
// "VID_1234&PID_00AB" gives 0x1234 and 0x00AB. The match is case-sensitive, and vid and pid are
// written only on success.
bool USBNotification::parseDeviceName(const QString &name, quint16 &vid, quint16 &pid)
{
    const QStringList parts = name.split(QLatin1Char('#'), Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        if (!part.contains(QLatin1String("VID_")) || !part.contains(QLatin1String("PID_")))
            continue;
        quint16 v = 0;
        quint16 p = 0;
        for (const QString &piece : part.split(QLatin1Char('&'), Qt::KeepEmptyParts)) {
            bool ok = false;
            if (piece.startsWith(QLatin1String("VID_"))) {
                v = piece.mid(4).toUShort(&ok, 16);
                if (!ok)
                    v = 0;
            } else if (piece.startsWith(QLatin1String("PID_"))) {
                p = piece.mid(4).toUShort(&ok, 16);
                if (!ok)
                    p = 0;
            }
        }
        // Zero stands for a missing or unreadable id here, including one above FFFF, so a real id
        // of zero is refused as well.
        if (v == 0 || p == 0)
            return false;
        vid = v;
        pid = p;
        return true;
    }
    return false;
}

// Builds the name that parseDeviceName() can read back, or an empty string when the event is not
// for a whole USB device or its ids are unusable. A PRODUCT of "abc/12/100" becomes the field
// "VID_0ABC&PID_0012".
QString USBNotification::deviceInterfaceName(const QMap<QString, QString> &properties)
{
    if (properties.value(QStringLiteral("SUBSYSTEM"), QStringLiteral("usb")) != QLatin1String("usb")
        || properties.value(QStringLiteral("DEVTYPE")) != QLatin1String("usb_device"))
        return QString();
    // PRODUCT is "<vid>/<pid>/<bcdDevice>" in hexadecimal without leading zeros and is set
    // by the kernel on every event, removals included.
    const QStringList product = properties.value(QStringLiteral("PRODUCT")).split(QLatin1Char('/'));
    if (product.size() < 2)
        return QString();
    bool okV = false;
    bool okP = false;
    const uint vid = product.at(0).toUInt(&okV, 16);
    const uint pid = product.at(1).toUInt(&okP, 16);
    if (!okV || !okP || vid > 0xFFFF || pid > 0xFFFF)
        return QString();
    QString serial = properties.value(QStringLiteral("ID_SERIAL_SHORT"));
    if (serial.isEmpty()) {
        // Without a serial number the device is told apart by where it is plugged in.
        serial = properties.value(QStringLiteral("DEVPATH")).section(QLatin1Char('/'), -1);
    }
    // '#' separates the fields of the name, so one inside the serial number would add a field.
    serial.replace(QLatin1Char('#'), QLatin1Char('_'));
    const QString ids = QStringLiteral("VID_%1&PID_%2")
                            .arg(vid, 4, 16, QLatin1Char('0'))
                            .arg(pid, 4, 16, QLatin1Char('0'))
                            .toUpper();
    return QStringLiteral("\\\\?\\USB#") + ids + QLatin1Char('#') + serial + QLatin1Char('#')
           + usbDeviceClass;
}

// True means the name is the meter's and a signal went out. Directly connected slots run inside
// this call, so callers clear the pending state first.
bool USBNotification::deviceEvent(bool added, const QString &interfaceName)
{
    quint16 vid = 0;
    quint16 pid = 0;
    if (!parseDeviceName(interfaceName, vid, pid) || vid != meterVendorId || pid != meterProductId)
        return false;
    if (added)
        emit arrival();
    else
        emit removed();
    return true;
}

// Returns true when the event was the meter's and was reported or, for an arrival, put on hold.
// Actions other than "add" and "remove" are ignored.
bool USBNotification::udevEvent(const QMap<QString, QString> &properties)
{
    const QString action = properties.value(QStringLiteral("ACTION"));
    const bool added = action == QLatin1String("add");
    if (!added && action != QLatin1String("remove"))
        return false;
    const QString devpath = properties.value(QStringLiteral("DEVPATH"));
    if (properties.value(QStringLiteral("SUBSYSTEM")) == QLatin1String("usbmisc")) {
        if (!devpath.section(QLatin1Char('/'), -1).startsWith(QLatin1String("usbtmc")))
            return false;
        return usbtmcNodeEvent(added, devpath);
    }
    const QString name = deviceInterfaceName(properties);
    if (name.isEmpty())
        return false;
    quint16 vid = 0;
    quint16 pid = 0;
    if (!parseDeviceName(name, vid, pid) || vid != meterVendorId || pid != meterProductId)
        return false;

    if (!added) {
        // Unplugging a device still on hold cancels its arrival, or the timer would later announce
        // a meter that is gone. removed() is emitted below even if that arrival was never
        // reported. A removal without a path cancels whatever is waiting.
        if (pendingDevpath == devpath || devpath.isEmpty()) {
            nodeTimer->stop();
            pendingDevpath.clear();
            pendingName.clear();
        }
        // Nodes of the removed device are forgotten so that a new one on the same port does not
        // match a stale node. Going backwards keeps the remaining indexes valid after removeAt().
        for (int i = earlyNodes.size() - 1; i >= 0; --i)
            if (isBelow(earlyNodes.at(i), devpath))
                earlyNodes.removeAt(i);
        return deviceEvent(false, name);
    }

    // The usbtmc node comes after the device, and udev announces it only once the access
    // rules have been applied to it: before that an ordinary user cannot open it.
    for (int i = 0; i < earlyNodes.size(); ++i) {
        // The node was seen before its device, so there is nothing to wait for and the arrival is
        // reported at once.
        if (isBelow(earlyNodes.at(i), devpath)) {
            earlyNodes.removeAt(i);
            return deviceEvent(true, name);
        }
    }
    if (!pendingName.isEmpty() && pendingDevpath != devpath)
        reportPendingArrival(); // another meter still waiting: report it now
    // A repeated add for the same path only refreshes the name and restarts the full wait.
    pendingDevpath = devpath;
    pendingName = name;
    nodeTimer->start();
    return true;
}

// Matches a node to the waiting device by path: a node below "/devices/usb1/1-2" completes the
// arrival held for that device. True only when this led to a signal.
bool USBNotification::usbtmcNodeEvent(bool added, const QString &devpath)
{
    // A node's removal is not reported; the removal event of the device itself does that.
    if (!added) {
        earlyNodes.removeAll(devpath);
        return false;
    }
    if (!pendingName.isEmpty() && isBelow(devpath, pendingDevpath)) {
        // The name is copied because pendingName is cleared before the signal, so
        // isArrivalPending() is already false in the slots.
        const QString name = pendingName;
        nodeTimer->stop();
        pendingDevpath.clear();
        pendingName.clear();
        return deviceEvent(true, name);
    }
    // Its device's add event may still be on its way; a few are plenty to remember.
    earlyNodes.append(devpath);
    // Nodes are stored without knowing whether they belong to the meter, so other instruments'
    // nodes could pile up. A ninth entry pushes out the oldest.
    while (earlyNodes.size() > 8)
        earlyNodes.removeFirst();
    return false;
}

// Runs on the timer's time-out and from udevEvent() when a second meter arrives. With nothing on
// hold it does nothing.
void USBNotification::reportPendingArrival()
{
    // No node came (the usbtmc driver did not take the device, or events come from the
    // kernel without udev): report the arrival all the same.
    if (pendingName.isEmpty())
        return;
    const QString name = pendingName;
    nodeTimer->stop();
    pendingDevpath.clear();
    pendingName.clear();
    deviceEvent(true, name);
}

bool USBNotification::isArrivalPending() const
{
    return !pendingName.isEmpty();
}

void USBNotification::readMonitor()
{
    // A slot reached through udevEvent() may delete this object; the guarded pointer then turns
    // null and the loop ends without touching members.
    QPointer<USBNotification> self(this);
    while (self && notificationHandle) {
        // One activation can cover several queued events, so reading goes on until the monitor has
        // none left.
        udev_device *dev = udev_monitor_receive_device(notificationHandle);
        if (!dev)
            break;
        QMap<QString, QString> properties;
        udev_list_entry *entry;
        udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(dev))
        {
            properties.insert(QString::fromUtf8(udev_list_entry_get_name(entry)),
                              QString::fromUtf8(udev_list_entry_get_value(entry)));
        }
        if (!properties.contains(QStringLiteral("ACTION")))
            properties.insert(QStringLiteral("ACTION"),
                              QString::fromUtf8(udev_device_get_action(dev)));
        // The properties are already copied into QStrings, so the device can be released before
        // the slots run.
        udev_device_unref(dev);
        udevEvent(properties);
    }
}
