#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;
class SimMeter;
class SimSession;

// The meter's serial port: a pseudo-terminal in raw mode. Clients open the slave device
// (or the symbolic link made for it) as they would open a serial port.
class SimPty : public QObject
{
    Q_OBJECT
public:
    SimPty(SimMeter *meter, QObject *parent = nullptr);
    ~SimPty() override;

    // Creates the pseudo-terminal; with a non-empty `link` also a symbolic link to it. An
    // existing symbolic link there is replaced; any other file there is left alone (error).
    bool open(const QString &link, QString *error);
    void close();
    QString slavePath() const { return slaveName; }
    QString linkPath() const { return linkName; }

private:
    bool openPty(QString *error);
    void closePty();
    bool makeLink(QString *error);
    void readMaster();
    void writeMaster(const QByteArray &bytes);
    void flushPending();

    SimMeter *meter;
    SimSession *session = nullptr;
    int master = -1;
    int slave = -1;
    QString slaveName;
    QString linkName;
    QSocketNotifier *readNotifier = nullptr;
    QSocketNotifier *writeNotifier = nullptr;
    QByteArray pending;
};
