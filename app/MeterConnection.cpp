#include "MeterConnection.h"

#include "DlgDevChoose.h"
#include "LinkOpening.h"
#include "LinkReconnect.h"
#include "Messages.h"
#include "TransportFactory.h"
#include "VISAUSB.h"
#include "Zerlin.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

namespace {
QString linkName(const ConnectionChoice &choice)
{
    switch (choice.portType) {
    case DlgDevChoose::LAN:
        return choice.ip;
    case DlgDevChoose::RS232:
        return choice.serial.port;
    default:
        return choice.usbResource.isEmpty() ? QStringLiteral("USB") : choice.usbResource;
    }
}
} // namespace

MeterConnection::MeterConnection(Zerlin &driver, QWidget *window)
    : QObject(window)
    , usbReconnectTimer(new QTimer(this))
    , reconnect(new LinkReconnect([this] { return reopen(); }, this))
    , driver(driver)
    , window(window)
{
    usbReconnectTimer->setSingleShot(true);
}

MeterConnection::~MeterConnection()
{
    reconnect->userClosed();
    driver.close();
    if (opening) {
        opening->abandon();
        // Its destructor waits for the thread and then deletes the link.
        delete opening;
        opening = nullptr;
        transport = nullptr;
    }
    delete transport;
    transport = nullptr;
}

void MeterConnection::connectThroughDialog()
{
    DlgDevChoose dlg(&driver, portType, window);
    if (dlg.exec() != QDialog::Accepted)
        return;
    open(dlg.choice());
}

bool MeterConnection::open(const ConnectionChoice &choice)
{
    // The user chose a link: whatever was being brought back is not wanted any more.
    stopReconnecting();
    usbReconnectTimer->stop();
    // A USB meter re-plugged while the dialog was open may have reconnected meanwhile.
    if (driver.isOpen())
        driver.close();
    dropTransport(false);
    portType = choice.portType;
    lastChoice = choice;
    emit chosen();
    transport = makeTransport(choice, false);
    // No link for an unknown port type: the driver is never handed a missing transport.
    if (!transport) {
        fail(QString());
        return false;
    }
    opening = new LinkOpening(transport, this);
    if (!waitFor(opening, linkName(choice))) {
        // Cancelled: the link goes with its opening, whenever that ends.
        opening->abandon();
        opening = nullptr;
        transport = nullptr;
        return false;
    }
    const bool established = opening->succeeded();
    delete opening;
    opening = nullptr;
    if (!established || !handOver()) {
        fail(transport->errorString());
        return false;
    }
    reconnect->userOpened();
    return true;
}

bool MeterConnection::waitFor(LinkOpening *link, const QString &what)
{
    if (!link->isFinished()) {
        // Most links open at once; the user sees nothing of those, and what they click
        // meanwhile waits rather than being lost.
        QEventLoop brief;
        connect(link, &LinkOpening::finished, &brief, &QEventLoop::quit);
        QTimer::singleShot(quietWaitMs, &brief, &QEventLoop::quit);
        brief.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (link->isFinished())
        return true;
    emit connecting(true, what);
    QProgressDialog progress(tr("Connecting to %1…").arg(what), tr("Cancel"), 0, 0, window);
    progress.setObjectName(QStringLiteral("dlgConnecting"));
    progress.setWindowTitle(QString());
    progress.setMinimumDuration(0);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    connect(link, &LinkOpening::finished, &progress, &QDialog::accept);
    if (!link->isFinished())
        progress.exec();
    emit connecting(false, what);
    return link->isFinished();
}

bool MeterConnection::handOver()
{
    if (!driver.open(transport))
        return false;
    if (auto *usb = qobject_cast<VISAUSB *>(transport); usb && usb->current())
        usbResource = usb->current()->resource;
    return true;
}

void MeterConnection::fail(const QString &reason)
{
    Messages::critical(window, QCoreApplication::translate("Widget", "Failed to connect."), reason);
}

SerialDev *MeterConnection::makeTransport(const ConnectionChoice &choice, bool sameInstrument)
{
    SerialDev *link = nullptr;
    if (sameInstrument && choice.portType == DlgDevChoose::USB) {
        // Only the instrument that was connected: another one of any kind that happens to be
        // plugged in is not the user's meter.
        auto *usb = new VISAUSB;
        usb->choose(usbResource.isEmpty() ? choice.usbResource : usbResource);
        link = usb;
    } else {
        link = TransportFactory::create(choice, driver);
    }
    if (auto *usb = qobject_cast<VISAUSB *>(link)) {
        connect(usb, &VISAUSB::usbRefreshed, this, &MeterConnection::usbRefreshed);
        // A meter plugged in while a retry waits is tried at once.
        connect(usb, &VISAUSB::usbArrival, reconnect, &LinkReconnect::tryNow);
    }
    return link;
}

void MeterConnection::dropTransport(bool later)
{
    if (opening && opening->link() == transport) {
        opening->abandon();
        opening = nullptr;
    } else if (later && transport) {
        transport->deleteLater();
    } else {
        delete transport;
    }
    transport = nullptr;
}

void MeterConnection::disconnectMeter()
{
    stopReconnecting();
    driver.close();
}

void MeterConnection::stopReconnecting()
{
    const bool wasRetrying = reconnect->isRetrying();
    reconnect->userClosed();
    // An automatic opening under way is not wanted any more.
    if (opening)
        dropTransport(false);
    // Retrying kept Disconnect on; with the link down the window goes back to disconnected.
    if (wasRetrying && !driver.isOpen())
        emit stopped();
}

bool MeterConnection::reopen()
{
    // Within two seconds of a USB removal the re-plug rule has the first say; its arrival
    // comes through the transport held now, which must stay.
    if (usbReconnectTimer->isActive())
        return false;
    if (driver.isOpen()) {
        linkOpened();
        return true;
    }
    dropTransport(true);
    transport = makeTransport(lastChoice, true);
    if (!transport)
        return false;
    opening = new LinkOpening(transport, this);
    connect(opening, &LinkOpening::finished, this, [this](bool ok) {
        LinkOpening *done = opening;
        opening = nullptr;
        done->deleteLater();
        if (!ok || !handOver())
            reconnect->attemptFailed();
    });
    return true;
}

void MeterConnection::usbRemoved()
{
    if (driver.isOpen() && portType == DlgDevChoose::USB)
        usbReconnectTimer->start(usbReplugMs);
}

void MeterConnection::usbArrival()
{
    if (!usbReconnectTimer->isActive())
        return;
    usbReconnectTimer->stop();
    // The arrival comes from inside this transport's own notification handling.
    dropTransport(true);
    transport = makeTransport(lastChoice, true);
    opening = new LinkOpening(transport, this);
    connect(opening, &LinkOpening::finished, this, [this](bool ok) {
        LinkOpening *done = opening;
        opening = nullptr;
        done->deleteLater();
        if (!ok || !handOver())
            fail(transport->errorString());
    });
}

void MeterConnection::linkOpened()
{
    if (!reconnect->isRetrying())
        return;
    // Back after a loss: recording goes on as it was left, paused or not.
    reconnect->linkOpened();
    driver.setPaused(pausedBeforeLoss);
}

bool MeterConnection::linkClosed()
{
    // The driver forgets its pause state only after its closed signal.
    const bool paused = driver.isPaused();
    const bool wasRetrying = reconnect->isRetrying();
    if (!reconnect->linkClosed())
        return false;
    if (!wasRetrying) {
        pausedBeforeLoss = paused;
        emit lost();
    }
    return true;
}

bool MeterConnection::isRetrying() const
{
    return reconnect->isRetrying();
}
