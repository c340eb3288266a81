#pragma once

#include "SimSignal.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class SimMeter;
class SimPortmapper;
class SimPty;
class SimRawServer;
class SimVxi11Server;

// Everything zerlin-sim can be told on its command line.
struct SimOptions
{
    QHostAddress listen = QHostAddress(QHostAddress::LocalHost);
    bool vxi11 = true;
    quint16 vxiPort = 0; // 0: any free port (clients find it through the portmapper)
    bool portmapper = true;
    quint16 portmapperPort = 111;
    bool raw = true;
    quint16 rawPort = 5025; // 0: any free port
    QString ptyLink;        // empty: no pseudo-terminal
    bool pty = false;
    QString function; // initial function, empty: VOLT:DC
    QList<QPair<QString, SimSignalShape>> signalShapes;
    std::uint64_t seed = 1;
    int latencyMs = 0;
    bool pacing = false;
    int stopAfter = -1;
    int garbageAfter = -1;
    int lateAfter = -1;
    int lateMs = 5000;
    int dropAfter = -1;
    int faultEvery = 0; // 0: the faults, once begun, last
    bool verbose = false;

    // Parses the arguments (program name first). Answers false with `error` set on a bad
    // option; `helpText` is filled when --help was given (and true answered).
    static bool parse(const QStringList &arguments, SimOptions *out, QString *error,
                      QString *helpText);
};

// The simulated meter with its front ends, usable from the zerlin-sim executable or inside a
// test program. Runs on the thread that calls start().
class SimServer : public QObject
{
    Q_OBJECT
public:
    explicit SimServer(QObject *parent = nullptr);
    ~SimServer() override;

    bool start(const SimOptions &options, QString *error);
    void stop();

    SimMeter *meter() const { return simMeter.get(); }
    quint16 vxi11Port() const;
    quint16 rawPort() const;
    QString ptyPath() const;
    // "builtin", "rpcbind" or "off".
    QString portmapperMode() const { return pmMode; }
    // "READY vxi11=<port|off> raw=<port|off> pty=<path|off> portmapper=<mode>"
    QString readyLine() const;

private:
    std::unique_ptr<SimMeter> simMeter;
    SimVxi11Server *vxi = nullptr;
    SimPortmapper *pm = nullptr;
    SimRawServer *raw = nullptr;
    SimPty *pty = nullptr;
    QString pmMode = QStringLiteral("off");
    bool rpcbindRegistered = false;
};
