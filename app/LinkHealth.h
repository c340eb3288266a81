#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Watches the readings of an open link: tells when the last one arrived, when the meter has
// stopped answering, and how long the gap was once readings come back.
class LinkHealth : public QObject
{
    Q_OBJECT
public:
    // The meter counts as silent after this many poll periods without a reading, and never
    // sooner than the minimum: a change of function or range holds readings back for about
    // two seconds.
    static constexpr int periodsBeforeSilent = 3;
    static constexpr int minimumSilenceMs = 5000;

    explicit LinkHealth(QObject *parent = nullptr);

    // The expected time between readings: the sampling interval, 0 when every reading is
    // passed on.
    void setPollPeriod(int ms);
    int silenceLimitMs() const;

    // The link is open: watch it. Silence is counted from the last reading, or from now when
    // there has been none.
    void linkOpened();
    // The link ended: stop watching. The last reading is kept, so that a gap across an
    // automatic reconnection is still seen.
    void linkClosed();
    // A connection the user chose afresh: no gap against what came before it.
    void forget();

    // A reading arrived. Answers the length of the gap it ends in milliseconds when the
    // readings had stopped for longer than the silence limit, else 0.
    // `arrivalMs` is when its reply came on the monotonic clock (DmmData::arrivalMs), -1 when
    // unknown.
    qint64 readingArrived(const QDateTime &at, qint64 arrivalMs = -1);

    bool isSilent() const { return silent; }
    bool isWatching() const { return watching; }
    QDateTime lastReading() const { return last; }
    // "Last reading at 13:20:01", "Meter not answering since 13:20:01", or empty when not
    // watching.
    QString statusText() const;

signals:
    // The meter stopped answering (true) or answers again (false).
    void silentChanged(bool silent);
    // The status text changed; at most a few times a second, never once per reading.
    void statusChanged(const QString &text);

private:
    void check();

    QTimer tick;
    // Monotonic (the wall clock may jump): since the last reading or the opening of the link,
    // for the silence.
    QElapsedTimer quiet;
    QDateTime last;
    qint64 lastArrivalMs = -1;
    int periodMs = 0;
    bool watching = false;
    bool silent = false;
    QString shown;
};
