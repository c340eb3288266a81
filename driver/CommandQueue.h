#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

// One command for the meter: the text as queued and whether the worker waits for a reply.
struct CmdItem
{
    QString text;
    bool needReply = false;
};

// The commands on their way to the meter, shared by the GUI thread (which queues) and the
// driver's worker (which writes them and decodes the replies): the list, the command being
// written, and the pending command whose reply the decoder reads. All of it behind one lock.
class CommandQueue
{
public:
    // What the decoder needs of the pending command.
    struct Pending
    {
        bool present = false;
        QString text;
        // Counts the pending commands, so that a decoder that finishes after its command
        // stopped being pending does not mark the next one answered.
        quint64 seq = 0;
    };

    CommandQueue() = default;
    ~CommandQueue();
    CommandQueue(const CommandQueue &) = delete;
    CommandQueue &operator=(const CommandQueue &) = delete;

    // Any thread.
    void append(const QString &text, bool needReply);
    // Discards what the worker has not started; the command it is busy with stays with it.
    void clear();
    // A new connection: nothing queued, nothing pending (no worker runs).
    void reset();
    QList<CmdItem> items() const;
    QStringList texts() const;
    bool isEmpty() const;
    // Takes every queued command out of the list (for tests that look at what was queued).
    QList<CmdItem *> takeAll();

    // Worker: the first command, which stays first until finish(); null when none.
    CmdItem *head();
    // Worker: the command returned by head() was delivered; it leaves the list.
    void finish(CmdItem *item);
    // Worker: `item` is written now; its text gets the line feed it lacks and becomes the
    // pending command. Answers the text as it leaves.
    QString startWriting(CmdItem *item);

    Pending pending() const;
    void setPending(const QString &text);
    // No command is pending (and none is being written).
    void clearPending();

    // Decoder: the reply to the command counted `seq` was taken by a rule, while it is pending.
    void markHandled(quint64 seq);
    // Worker: the reply to the pending command was handled; clears the mark.
    bool takeHandled();
    bool isHandled() const;

private:
    void setPendingLocked(const QString &text);

    mutable std::mutex mutex;
    QList<CmdItem *> commands;
    CmdItem *inFlight = nullptr;
    Pending current;
    bool handled = false;
};
