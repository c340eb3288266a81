#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

// Brings back a link that ended without the user asking: retries the same link, the pause
// between attempts doubling from 1 s up to 30 s, until it opens or the user stops it.
class LinkReconnect : public QObject
{
    Q_OBJECT
public:
    static constexpr int firstPauseMs = 1000;
    static constexpr int longestPauseMs = 30000;

    // `reopen` opens the same link again: true when the driver opened, or when an opening is
    // under way that ends in linkOpened() or attemptFailed(); false when it failed at once.
    explicit LinkReconnect(std::function<bool()> reopen, QObject *parent = nullptr);

    // The "Reconnect automatically" option. Turning it off stops a retry under way.
    void setEnabled(bool on);
    bool isEnabled() const { return enabled; }

    // The user opened a connection: it is the one to bring back.
    void userOpened();
    // The user ended the connection, or is about to open another one: nothing to bring back.
    void userClosed();

    // The link ended. True when retrying starts: the option is on and the user did not ask.
    bool linkClosed();
    // The link is open again (by an attempt, or by the USB re-plug rule).
    void linkOpened();
    // An attempt under way did not open the link: the next one after a longer pause.
    void attemptFailed();
    // A reading came: the link works, so the next loss starts again with the shortest pause.
    void readingArrived();
    // Try at once, from the event loop (a USB meter was plugged in).
    void tryNow();

    bool isRetrying() const { return retrying; }
    bool isAttempting() const { return attempting; }
    int attempts() const { return tries; }
    QDateTime lostAt() const { return lost; }
    QDateTime nextAttemptAt() const { return next; }
    // "Connection lost at 13:20:01; reconnecting, attempt 3 at 13:20:08", empty when not
    // retrying.
    QString statusText() const;

signals:
    void retryScheduled();
    void reconnected();
    void retryStopped();

private:
    void attempt();
    void schedule(int ms);

    std::function<bool()> reopen;
    QTimer timer;
    bool enabled = false;
    bool armed = false;
    bool retrying = false;
    bool attempting = false;
    int tries = 0;
    int pauseMs = firstPauseMs;
    QDateTime lost;
    QDateTime next;
};
