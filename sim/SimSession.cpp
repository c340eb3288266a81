/*
 * Cuts a byte stream into lines and feeds them one by one to a meter. feed() queues complete lines
 * and pump() works through them until a delayed reply sets waiting; the timer that delivers it
 * calls pump() again.
 */
#include "SimSession.h"

#include "SimMeter.h"

#include <QTimer>

SimSession::SimSession(SimMeter *m, QObject *parent)
    : QObject(parent)
    , meter(m)
{
}

void SimSession::feed(const QByteArray &bytes, bool end)
{
    partial.append(bytes);
    int nl;
    while ((nl = partial.indexOf('\n')) >= 0) {
        lines.append(partial.left(nl));
        partial.remove(0, nl + 1);
    }
    // A meter's input buffer is small: a line that never ends is thrown away rather than
    // kept growing, and so is input that piles up faster than the meter answers.
    if (partial.size() > MaxLineBytes)
        partial.clear();
    // The newest lines are discarded, so the oldest 1024 keep their order.
    while (lines.size() > MaxPendingLines)
        lines.removeLast();
    if (end && !partial.trimmed().isEmpty()) {
        lines.append(partial);
        partial.clear();
    }
    pump();
}

void SimSession::clear()
{
    partial.clear();
    lines.clear();
    waiting = false;
    // The running single-shot timer isn't cancelled; the new number makes its callback return
    // without emitting the old reply.
    ++generation;
}

void SimSession::pump()
{
    while (!waiting && !lines.isEmpty()) {
        const SimReply r = meter->process(lines.takeFirst());
        if (r.action == SimReply::Drop) {
            // Input queued behind the dropping command is never processed.
            lines.clear();
            partial.clear();
            emit dropRequested();
            return;
        }
        if (r.action != SimReply::Reply)
            continue;
        const QByteArray text = r.text + '\n';
        if (r.delayMs <= 0) {
            emit reply(text);
            continue;
        }
        waiting = true;
        const quint64 gen = generation;
        QTimer::singleShot(r.delayMs, this, [this, text, gen]() {
            if (gen != generation)
                return;
            waiting = false;
            emit reply(text);
            pump();
        });
    }
}
