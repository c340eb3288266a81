/*
 * Drives the retries with one single-shot timer: linkClosed() schedules an attempt, attempt()
 * calls `reopen`, and the outcome comes back through linkOpened() or attemptFailed(). Retries
 * start only while enabled and between userOpened() and userClosed().
 */
#include "LinkReconnect.h"

#include "TimeFormats.h"

LinkReconnect::LinkReconnect(std::function<bool()> reopen, QObject *parent)
    : QObject(parent)
    , reopen(std::move(reopen))
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &LinkReconnect::attempt);
}

void LinkReconnect::setEnabled(bool on)
{
    enabled = on;
    if (!on && retrying) {
        timer.stop();
        retrying = false;
        attempting = false;
        emit retryStopped();
    }
}

void LinkReconnect::userOpened()
{
    armed = true;
    pauseMs = firstPauseMs;
}

void LinkReconnect::userClosed()
{
    armed = false;
    attempting = false;
    timer.stop();
    pauseMs = firstPauseMs;
    if (retrying) {
        retrying = false;
        emit retryStopped();
    }
}

bool LinkReconnect::linkClosed()
{
    // An attempt whose link opens and closes again at once reports back through its result.
    if (!enabled || !armed || attempting)
        return retrying;
    if (!retrying) {
        retrying = true;
        tries = 0;
        lost = QDateTime::currentDateTime();
    }
    schedule(pauseMs);
    return true;
}

void LinkReconnect::linkOpened()
{
    // The pause is not reset here: a link that opens but drops before a reading waits as long as
    // before.
    attempting = false;
    if (!retrying)
        return;
    timer.stop();
    retrying = false;
    emit reconnected();
}

void LinkReconnect::readingArrived()
{
    pauseMs = firstPauseMs;
}

void LinkReconnect::tryNow()
{
    if (retrying)
        schedule(0);
}

QString LinkReconnect::statusText() const
{
    if (!retrying)
        return QString();
    return tr("Connection lost at %1; reconnecting, attempt %2 at %3")
        .arg(lost.toString(TimeFormats::clock()))
        .arg(tries + 1)
        .arg(next.toString(TimeFormats::clock()));
}

void LinkReconnect::attempt()
{
    if (!retrying || attempting)
        return;
    ++tries;
    // Set before the call, since `reopen` may report its outcome from within. If it has already
    // called attemptFailed() and then returns false, the second call finds the flag down and does
    // not double the pause again.
    attempting = true;
    if (!reopen())
        attemptFailed();
}

void LinkReconnect::attemptFailed()
{
    if (!attempting)
        return;
    attempting = false;
    if (!retrying)
        return;
    // Successive failures wait 2, 4, 8 and 16 s, then 30 s, as 32 is cut to the limit.
    pauseMs = qMin(pauseMs * 2, longestPauseMs);
    schedule(pauseMs);
}

void LinkReconnect::schedule(int ms)
{
    next = QDateTime::currentDateTime().addMSecs(ms);
    timer.start(ms);
    emit retryScheduled();
}
