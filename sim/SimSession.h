#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

class SimMeter;

// One client's conversation with the meter: splits the incoming bytes into command lines,
// hands them to the meter one at a time and delivers each reply (with its line feed) after the
// reply's delay. The meter works on one command at a time per link, as a real one does.
class SimSession : public QObject
{
    Q_OBJECT
public:
    SimSession(SimMeter *meter, QObject *parent = nullptr);

    // Bytes from the client; `end` marks the end of a message (VXI-11 END), which also
    // terminates a last line that has no line feed.
    void feed(const QByteArray &bytes, bool end = false);
    // Device clear: forgets unprocessed input and a reply still on its way.
    void clear();
    bool busy() const { return waiting; }

    static constexpr int MaxLineBytes = 64 * 1024;
    static constexpr int MaxPendingLines = 1024;

signals:
    void reply(const QByteArray &text);
    // The meter's drop fault fired: the front end closes this link.
    void dropRequested();

private:
    void pump();

    SimMeter *meter;
    QByteArray partial;
    QList<QByteArray> lines;
    bool waiting = false;
    quint64 generation = 0;
};
