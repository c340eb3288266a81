#pragma once

#include "ConnectionChoice.h"

#include <QObject>

class LinkOpening;
class LinkReconnect;
class QTimer;
class QWidget;
class SerialDev;
class Zerlin;

// The meter connection's life, kept apart from the window: the link the user chose, its
// transport, opening it off the GUI thread, opening it again after a loss or a USB re-plug,
// the pause state across a loss, and the one place where a failed connection is reported.
class MeterConnection : public QObject
{
    Q_OBJECT
public:
    // How long the window holds back input before it shows "Connecting…" and Cancel: an
    // opening that ends sooner shows nothing.
    static constexpr int quietWaitMs = 250;
    // After a USB removal, an arrival within this time reconnects.
    static constexpr int usbReplugMs = 2000;

    MeterConnection(Zerlin &driver, QWidget *window);
    // Waits for openings under way (at most a link's open time-out).
    ~MeterConnection() override;

    // The link of the latest attempt, null before the first; owned here.
    SerialDev *transport = nullptr;
    // The link kind of the connection dialog: 0 USB, 1 LAN, 2 RS232.
    int portType = 0;
    // Runs for two seconds after a USB removal; an arrival meanwhile reconnects.
    QTimer *const usbReconnectTimer;
    LinkReconnect *const reconnect;

    // The Connect command: the connection dialog, then the chosen link.
    void connectThroughDialog();
    // Opens the link the user chose, the window's input held back meanwhile, with
    // "Connecting…" and Cancel after a moment. True when the driver opened.
    bool open(const ConnectionChoice &choice);
    // The Disconnect command: the link closes and nothing brings it back.
    void disconnectMeter();

    // The driver's USB signals: the re-plug rule.
    void usbRemoved();
    void usbArrival();

    // The driver opened or closed: the bookkeeping of a loss. linkClosed() answers whether
    // the link is being retried; the pause state it comes back with is pausedAfterLoss().
    void linkOpened();
    bool linkClosed();
    bool isRetrying() const;
    bool pausedAfterLoss() const { return pausedBeforeLoss; }
    // The resource of the USB instrument that was opened last: the only one a re-plug or a
    // retry opens again.
    QString openedUsbResource() const { return usbResource; }

signals:
    // The link ended without the user asking, and is being retried; once per loss.
    void lost();
    // The user chose a link afresh.
    void chosen();
    // The user stopped the retrying while the link was down: the window is disconnected.
    void stopped();
    // An opening the user waits for started (true) or ended (false).
    void connecting(bool busy, const QString &what);
    void usbRefreshed(int count);

private:
    bool reopen();
    void stopReconnecting();
    // Lets go of the transport: deleted now, later (`later`, from inside its own signal), or
    // when its opening ends.
    void dropTransport(bool later);
    SerialDev *makeTransport(const ConnectionChoice &choice, bool sameInstrument);
    // Waits, the window's input held back, for `opening`; false when the user cancelled.
    bool waitFor(LinkOpening *opening, const QString &what);
    // Hands the established transport to the driver; false when it refused.
    bool handOver();
    void fail(const QString &reason);

    Zerlin &driver;
    QWidget *window;
    ConnectionChoice lastChoice;
    QString usbResource;
    LinkOpening *opening = nullptr;
    bool pausedBeforeLoss = false;
};
