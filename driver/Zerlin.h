#pragma once

#include "Dmm.h"
#include "FunInfo.h"
#include "ReplyEvent.h"
#include "SerialSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>

class ReadThread;

// One command for the meter: the text as queued and whether the worker waits for a reply.
struct CmdItem
{
    QString text;
    bool needReply = false;
};

// What the meter reports of its own statistics: the readings it counted since statistics were
// switched on or cleared, their mean, extremes and standard deviation, in base units.
struct MeterStatistics
{
    int count = 0;
    double average = 0;
    double minimum = 0;
    double maximum = 0;
    double deviation = 0;
};

// The driver of the Zerlin meter. Setters and queries only queue commands; the worker
// thread (ReadThread) writes them, polls readings while idle, and every reply is
// decoded on the GUI thread against the command written last.
class Zerlin : public Dmm
{
    Q_OBJECT
    friend class ReadThread;

public:
    explicit Zerlin(QObject *parent = nullptr);
    ~Zerlin() override;

    bool open(SerialDev *transport) override;
    void close() override;
    void decodeFrame(QByteArray reply) override;

    // Catalogue and current function.
    QList<FunInfo *> functions() const { return catalogue; }
    const FunInfo *currentFunction() const { return current.load(); }

    // Copy of the queued commands (only their count and texts are meaningful to callers).
    QList<CmdItem> cmdList() const;
    // Texts of the commands waiting to be written, oldest first.
    QStringList queuedCommands() const;

    // Worker thread only.
    bool sendCmdDirect(CmdItem *item);
    bool queryRange(const FunInfo *fi);
    // The functions whose range the worker asks for before each reading.
    static bool isRangedFunction(const QString &scpiName);

    // Settings kept for the main window and the connection dialog.
    void setSampleRate(int ms);
    int sampleRate() const { return sampleRateMs; }
    int samplePoints() const { return samplePointCount; }
    void setSamplePoints(int n) { samplePointCount = n; }
    bool isInfinite() const { return infinite; }
    void setInfinite(bool b) { infinite = b; }
    bool isSkipRepeat() const { return skipRepeat; }
    void setSkipRepeat(bool b) { skipRepeat = b; }
    // When set, the worker ends (and the driver closes) after a run of writes or reads that
    // the link answers with "connection lost", instead of polling a dead link for ever; the
    // window sets it while it reconnects automatically.
    bool closesOnLinkLoss() const { return closeOnLinkLoss; }
    void setCloseOnLinkLoss(bool b) { closeOnLinkLoss = b; }
    QString ip() const { return ipText; }
    void setIp(const QString &ip) { ipText = ip; }
    SerialSettings &serialSettings() { return serial; }
    const SerialSettings &serialSettings() const { return serial; }

    // Function and range.
    void setFunction(const FunInfo *fi, bool clearList = false);
    void setRange(const FunInfo *fi);
    void setRangeAuto(const FunInfo *fi, bool on);
    void queryRangeAuto(const FunInfo *fi);
    void queryConf();
    // Queues the setting queries that belong to the function of `fi`.
    void queryFunctionSettings(const FunInfo *fi);

    // Measurement settings.
    void setNplc(int rate, const FunInfo *fi);
    void queryNplc(const FunInfo *fi);
    void setImpAuto(bool on);
    void queryImpAuto();
    void setTerminal(const FunInfo *fi, const QString &term);
    void queryTerminal(const FunInfo *fi);

    // Temperature.
    void setTempSensor(const FunInfo *fi);
    void setTempUnit(const QString &unit);
    void queryTempUnit();
    void setRtdResistance(const FunInfo *fi, double ohms);
    void queryRtdResistance();
    void setTcType(const QString &type);
    void queryTcType();
    void setRjunType(const QString &type);
    void queryRjunType();
    void setRjunOffsetAdj(double v);
    void queryRjunOffsetAdj();
    void setRjun(double v);
    void queryRjun();

    // Continuity.
    void setContBeep(bool on);
    void queryContBeep();
    void setContThreshold(int v);
    void queryContThreshold();

    // Math.
    void setStatisticsState(bool b);
    void queryStatisticsState();
    void clearStatistics();
    void setLimitState(bool b);
    void queryLimitState();
    void setLimitLower(double v);
    void queryLimitLower();
    void setLimitUpper(double v);
    void queryLimitUpper();
    void clearLimits();
    // The meter's results of its statistics and limit test.
    void queryStatisticsValues();
    void queryLimitFailures();
    void setScaleState(bool b);
    void queryScaleState();
    void setScaleFunction(const QString &func);
    void queryScaleFunction();
    void setDbRef(double v);
    void queryDbRef();
    void setDbmRef(double v);
    void queryDbmRef();
    void setRelState(bool b);
    void queryRelState();
    void setRelData(double v);
    void queryRelData();

    void sendUnremote();

    // The meter state as last reported.
    bool rangeAuto() const { return state.rangeAuto; }
    QString nplcText() const { return state.nplcText; }
    bool impAuto() const { return state.impAuto; }
    QString terminal() const { return state.terminal; }
    QString tempUnit() const { return state.tempUnit; }
    double rtdResistance() const { return state.rtdResistance; }
    double frtdResistance() const { return state.frtdResistance; }
    QString tcType() const { return state.tcType; }
    QString rjunType() const { return state.rjunType; }
    double rjunOffsetAdj() const { return state.rjunOffsetAdj; }
    double rjun() const { return state.rjun; }
    bool contBeep() const { return state.contBeep; }
    int contThreshold() const { return state.contThreshold; }
    bool statisticsState() const { return state.statisticsState; }
    bool limitState() const { return state.limitState; }
    double limitLower() const { return state.limitLower; }
    double limitUpper() const { return state.limitUpper; }
    const MeterStatistics &statisticsValues() const { return state.statistics; }
    int limitFailures() const { return state.limitFailures; }
    bool scaleState() const { return state.scaleState; }
    QString scaleFunction() const { return state.scaleFunction; }
    double dbRef() const { return state.dbRef; }
    double dbmRef() const { return state.dbmRef; }
    bool relState() const { return state.relState; }
    double relData() const { return state.relData; }
    int perExponent() const { return state.perExponent; }
    int freqExponent() const { return state.freqExponent; }

    // Argument formatting of the command set.
    static QString formatDouble(double v);
    static QString formatBool(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }
    // The bytes as a C-locale number; 0 and a debug line when they are not one.
    static double toDoubleLogged(const QByteArray &bytes);
    // Number of digits of the reading text for the function of `fi`.
    static int readingDigits(const FunInfo *fi);

    // Fixed-width signed text of `text` scaled to the current function's prefixed unit.
    QString formatReading(const QByteArray &text, int digits) const;

signals:
    void funUpdated(const FunInfo *fi);
    void rangeUpdated(const FunInfo *fi);
    void unitUpdate();
    void tempUnitUpdated(QString unit);
    void nplcUpdated(int nplc);
    void impUpdated(bool b);
    void rangeAutoUpdate(const FunInfo *fi, bool b);
    void curTermUpdate(QString term);
    void contBeeperStateUpdate(bool on);
    void statisticsStateUpdate(bool b);
    void limitStateUpdate(bool b);
    void limitLowerUpdate(double v);
    void limitUpperUpdate(double v);
    // One of the statistics values came in.
    void statisticsValuesUpdate();
    void limitFailuresUpdate(int count);
    void scaleStateUpdate(bool b);
    void dBValueUpdate(double v);
    void dBmValueUpdate(double v);
    void relStateUpdate(bool b);
    void relDataUpdate(double v);
    void usbRemoved();
    void usbArrival();

public slots:
    void slotSerialDevRead(QByteArray data) override;
    void slotSerialDevOpend() override;
    void slotSerialDevClosed() override;
    void slotUsbRemoved();
    void slotUsbArrival();
    void slotReadThreadFinished();

protected:
    void timerEvent(QTimerEvent *event) override;

    // Decodes `received` against the pending command; with a tag, only when the reply
    // answers that command.
    void decodeReply(const QByteArray &received, std::optional<quint64> tag);

    // Decoding steps, GUI thread.
    bool parseConf(const QByteArray &reply);
    void parseRangeReply(const QByteArray &reply);
    void parseReading(const QByteArray &reply);
    void applyTempUnit(const QByteArray &received);
    // The statistics values and the limit failure count; false for any other command.
    bool decodeMathResult(const QString &cmd, const QByteArray &reply);

    void enqueue(const QString &text, bool needReply);
    void clearQueue();
    // Makes `text` the pending command (worker thread, under cmdMutex).
    void setPending(const QString &text);

    // Tags each reply as the transport raises it (worker thread, before it is queued).
    void tagReply();

    QList<FunInfo *> catalogue;
    bool sampleDue = true;
    bool skipRepeat = false;
    int sampleRateMs = 1000;
    int samplePointCount = 1000;
    bool infinite = true;
    QString ipText = QStringLiteral("000.000.000.000");
    SerialSettings serial{QStringLiteral("COM1"), 9600, 0, 1};
    int timerId = 0;
    std::atomic<FunInfo *> current{nullptr};
    std::atomic<bool> closeOnLinkLoss{false};
    ReadThread *readThread = nullptr;

    // Guards cmdList, the item the worker is busy with, the pending command and the
    // reply tags.
    mutable std::mutex cmdMutex;
    QList<CmdItem *> commands;
    CmdItem *inFlight = nullptr;
    bool hasPending = false;
    QString pendingCmd;
    // Counts the pending commands; a reply is tagged with the count of the command it
    // answers, so that one arriving after the worker gave up on it is not decoded
    // against the next command.
    quint64 pendingSeq = 0;
    // Tags of the replies raised by the transport and not yet decoded, oldest first.
    std::deque<quint64> replyTags;

    ReplyEvent replyEvent;
    bool usbRemoving = false;
    bool confSynced = false;

    struct StateCache
    {
        QString nplcText;
        bool impAuto = false;
        QString tempUnit;
        double rtdResistance = 0;
        double frtdResistance = 0;
        QString tcType;
        QString rjunType;
        double rjunOffsetAdj = 0;
        double rjun = 0;
        bool rangeAuto = false;
        QString terminal;
        int contThreshold = 0;
        int perExponent = 0;
        int freqExponent = 0;
        bool contBeep = false;
        bool statisticsState = false;
        bool limitState = false;
        double limitLower = 0;
        double limitUpper = 0;
        MeterStatistics statistics;
        int limitFailures = 0;
        bool scaleState = false;
        QString scaleFunction;
        double dbRef = 0;
        double dbmRef = 0;
        bool relState = false;
        double relData = 0;
    } state;
};
