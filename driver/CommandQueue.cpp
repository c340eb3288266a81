/*
 * Keeps the commands on their way to the meter and tracks the one being written, under a single
 * mutex. The list owns its heap-allocated items. The worker calls head(), startWriting() and
 * finish() in that order: the item is marked in flight, its text becomes pending under a new
 * sequence number, and at last it is removed and deleted. A decoder reads pending() and passes the
 * sequence number back through markHandled(); takeHandled() then consumes that mark.
 */
#include "CommandQueue.h"

CommandQueue::~CommandQueue()
{
    qDeleteAll(commands);
}

void CommandQueue::append(const QString &text, bool needReply)
{
    auto *item = new CmdItem{text, needReply};
    std::lock_guard<std::mutex> lock(mutex);
    commands.append(item);
}

void CommandQueue::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    QList<CmdItem *> keep;
    for (CmdItem *item : qAsConst(commands)) {
        // The worker still holds this raw pointer and will pass it to startWriting() or finish(),
        // so deleting it here would leave it dangling.
        if (item == inFlight)
            keep.append(item);
        else
            delete item;
    }
    commands = keep;
}

void CommandQueue::reset()
{
    std::lock_guard<std::mutex> lock(mutex);
    qDeleteAll(commands);
    commands.clear();
    inFlight = nullptr;
    current.present = false;
    current.text.clear();
    handled = false;
}

QList<CmdItem> CommandQueue::items() const
{
    std::lock_guard<std::mutex> lock(mutex);
    QList<CmdItem> copy;
    copy.reserve(commands.size());
    for (const CmdItem *item : commands)
        copy.append(*item);
    return copy;
}

QStringList CommandQueue::texts() const
{
    std::lock_guard<std::mutex> lock(mutex);
    QStringList out;
    out.reserve(commands.size());
    for (const CmdItem *item : commands)
        out.append(item->text);
    return out;
}

bool CommandQueue::isEmpty() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return commands.isEmpty();
}

QList<CmdItem *> CommandQueue::takeAll()
{
    std::lock_guard<std::mutex> lock(mutex);
    // The caller owns the returned items from here on; the pending text and its mark stay as they
    // were.
    QList<CmdItem *> out = commands;
    commands.clear();
    inFlight = nullptr;
    return out;
}

CmdItem *CommandQueue::head()
{
    std::lock_guard<std::mutex> lock(mutex);
    inFlight = commands.isEmpty() ? nullptr : commands.first();
    return inFlight;
}

void CommandQueue::finish(CmdItem *item)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The handled mark is left alone, so takeHandled() can still report the reply after the
        // item is gone.
        commands.removeOne(item);
        inFlight = nullptr;
        current.present = false;
        current.text.clear();
    }
    delete item;
}

QString CommandQueue::startWriting(CmdItem *item)
{
    // Under the lock: the GUI thread may be copying the list at this moment.
    std::lock_guard<std::mutex> lock(mutex);
    if (!item->text.endsWith(QLatin1Char('\n')))
        item->text.append(QLatin1Char('\n'));
    setPendingLocked(item->text);
    return item->text;
}

CommandQueue::Pending CommandQueue::pending() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return current;
}

void CommandQueue::setPending(const QString &text)
{
    std::lock_guard<std::mutex> lock(mutex);
    setPendingLocked(text);
}

// The caller must hold the mutex, which is not recursive, so it cannot be locked again here.
void CommandQueue::setPendingLocked(const QString &text)
{
    current.present = true;
    current.text = text;
    // reset() and clearPending() leave the count as it is, so a late markHandled(4) has no effect
    // once command 5 is pending.
    ++current.seq;
    handled = false;
}

void CommandQueue::clearPending()
{
    std::lock_guard<std::mutex> lock(mutex);
    current.present = false;
    current.text.clear();
    handled = false;
    // No worker is left to own the item it was busy with; the list owns it again.
    inFlight = nullptr;
}

void CommandQueue::markHandled(quint64 seq)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (current.present && seq == current.seq)
        handled = true;
}

bool CommandQueue::takeHandled()
{
    std::lock_guard<std::mutex> lock(mutex);
    const bool was = handled;
    handled = false;
    return was;
}

bool CommandQueue::isHandled() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return handled;
}
