#pragma once

#include "visa.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <atomic>

class QElapsedTimer;

Q_DECLARE_LOGGING_CATEGORY(lcLink)

// The byte link between the meter driver and one VISA instrument session: opens and closes
// the session, writes commands and reads one reply at a time. Subclasses only open.
class SerialDev : public QObject
{
    Q_OBJECT

public:
    explicit SerialDev(QObject *parent = nullptr);
    ~SerialDev() override;

    bool isOpen() const { return openFlag; }
    // The last write or read failed because the peer is gone (VI_ERROR_CONN_LOST: a reset
    // LAN peer, a vanished serial device), as opposed to a time-out. Any thread.
    bool connectionLost() const { return lost; }

    // Why the last open failed, in words for the user; empty when it did not fail or the
    // link gives no reason.
    QString errorString() const { return lastError; }

    // The I/O time-out of every read and write, from the next transfer on and for later
    // opens too (ioTimeoutMs unless changed): a meter that is slower than the default allows,
    // or a caller that must notice silence sooner. From the thread that opens the link; waits
    // for a transfer under way.
    void setIoTimeout(int ms);

    // Opens the VISA session: the part of opening that can take seconds (a name to look up, a
    // peer that never answers). From any thread, while nothing else touches the link; the
    // open() that follows then only marks the link open. True when the session is ready.
    virtual bool establish();
    // Establishes the session unless establish() already did, then marks the link open.
    virtual bool open();
    virtual void close();
    // Set by the owner while establish() runs on another thread: until then the link keeps
    // what it is opening (a USB link does not enumerate again).
    void setBusy(bool b) { busy = b; }
    bool isBusy() const { return busy; }
    Q_INVOKABLE virtual int write(QByteArray data);
    Q_INVOKABLE virtual bool readData();
    // Ends a write or read that another thread is in at once (it fails), and every later
    // one: the link is given up and only close() is left. Called from the thread that opened.
    virtual void abortTransfer();

signals:
    void opened();
    void closed();
    void read(QByteArray data);

protected:
    // Open and I/O time-outs of the VISA sessions, in milliseconds.
    static constexpr int openTimeoutMs = 5000;
    static constexpr int ioTimeoutMs = 8000;

    // Replaces the resource-manager session with a new default one; false (and none held)
    // when VISA gives none.
    bool renewResourceManager();
    // Opens `resource` on a new default resource-manager session (closing the one held
    // before) within the open time-out. On failure neither session is left open.
    bool openSession(const QString &resource);
    // Notes why the open failed (and says so in the log).
    void setErrorString(const QString &text);

    ViSession session = 0;
    ViSession resourceManager = 0;
    QByteArray readBuffer;
    bool openFlag = false;
    std::atomic<bool> lost{false};
    // A read gave up before the reply came; it may still come, and must not be taken for
    // the answer to the next command. Worker thread only, while open.
    bool replyOverdue = false;
    // The link is a plain byte stream (a serial line), whose clear only drops unread input:
    // that is done before every command, since whatever came before a command was sent
    // answers an earlier one.
    bool byteStream = false;
    std::atomic<int> timeoutMs{ioTimeoutMs};
    // establish() succeeded and open() has not yet taken the session.
    bool established = false;

private:
    bool busy = false;
    QString lastError;

    void discardRestOfMessage(const QElapsedTimer &clock);
};
