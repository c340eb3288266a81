#pragma once

#include "CommandQueue.h"
#include "CommandSet.h"
#include "Dmm.h"
#include "FunInfo.h"
#include "MeterSettings.h"
#include "MeterStatistics.h"
#include "ReadingParser.h"
#include "SerialSettings.h"
#include "TrafficTap.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>

class ReadThread;
class ReadingQueue;

// The driver of the Zerlin meter. Setters and queries only queue commands; the worker
// thread (ReadThread) writes them, polls readings while idle, and decodes every reply
// against the command written last. What it decodes reaches the GUI thread through a
// queue, in the order of the replies; the worker never waits for the GUI thread.
class Zerlin : public Dmm
{
    Q_OBJECT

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

    // The commands and the pending command, shared with the worker.
    CommandQueue &commandQueue() { return queue; }

    // The conversation with the meter, for whoever listens (the traffic console).
    TrafficTap &trafficTap() { return traffic; }

    // Worker thread only.
    bool sendCmdDirect(CmdItem *item);
    bool queryRange(const FunInfo *fi);
    // Asks `text` ("CONF?" or an automatic-range query) between readings, to notice a change
    // made on the meter's own panel; the reply only speaks when it differs from what the
    // driver believes.
    bool queryPanel(const QString &text);

    // How often the worker asks the meter its function while polling, in milliseconds; 0
    // never. A change made on the meter's panel shows within about this time.
    void setPanelWatchInterval(int ms) { panelWatchMs = ms < 0 ? 0 : ms; }
    int panelWatchInterval() const { return panelWatchMs; }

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
    void setRange(const FunInfo *fi) { command(CommandSet::range(fi)); }
    void setRangeAuto(const FunInfo *fi, bool on) { command(CommandSet::rangeAuto(fi, on)); }
    void queryRangeAuto(const FunInfo *fi) { question(CommandSet::rangeAutoQuery(fi)); }
    void queryConf() { question(QStringLiteral("CONF?\n")); }
    // Queues the setting queries that belong to the function of `fi`.
    void queryFunctionSettings(const FunInfo *fi);

    // Measurement settings.
    void setNplc(int rate, const FunInfo *fi) { command(CommandSet::nplc(rate, fi)); }
    void queryNplc(const FunInfo *fi) { question(CommandSet::nplcQuery(fi)); }
    void setImpAuto(bool on) { set(Setting::ImpAuto, formatBool(on)); }
    void queryImpAuto() { ask(Setting::ImpAuto); }
    void setTerminal(const FunInfo *fi, const QString &term)
    {
        command(CommandSet::terminal(fi, term));
    }
    void queryTerminal(const FunInfo *fi) { question(CommandSet::terminalQuery(fi)); }

    // Temperature.
    void setTempSensor(const FunInfo *fi) { command(CommandSet::tempSensor(fi)); }
    void setTempUnit(const QString &unit) { set(Setting::TempUnit, unit); }
    void queryTempUnit() { ask(Setting::TempUnit); }
    void setRtdResistance(const FunInfo *fi, double ohms)
    {
        command(CommandSet::rtdResistance(fi, ohms));
    }
    void queryRtdResistance()
    {
        for (const QString &text : CommandSet::rtdResistanceQueries())
            question(text);
    }
    void setTcType(const QString &type) { set(Setting::TcType, type); }
    void queryTcType() { ask(Setting::TcType); }
    void setRjunType(const QString &type) { set(Setting::RjunType, type); }
    void queryRjunType() { ask(Setting::RjunType); }
    void setRjunOffsetAdj(double v) { set(Setting::RjunOffsetAdj, formatDouble(v)); }
    void queryRjunOffsetAdj() { ask(Setting::RjunOffsetAdj); }
    void setRjun(double v) { set(Setting::Rjun, formatDouble(v)); }
    void queryRjun() { ask(Setting::Rjun); }

    // Continuity.
    void setContBeep(bool on) { set(Setting::ContBeep, formatBool(on)); }
    void queryContBeep() { ask(Setting::ContBeep); }
    void setContThreshold(int v) { set(Setting::ContThreshold, QString::number(v)); }
    void queryContThreshold() { ask(Setting::ContThreshold); }

    // Math.
    void setStatisticsState(bool b) { set(Setting::Statistics, formatBool(b)); }
    void queryStatisticsState() { ask(Setting::Statistics); }
    void clearStatistics() { command(QStringLiteral("CALC:AVER:CLE\n")); }
    void setLimitState(bool b) { set(Setting::LimitState, formatBool(b)); }
    void queryLimitState() { ask(Setting::LimitState); }
    void setLimitLower(double v) { set(Setting::LimitLower, formatDouble(v)); }
    void queryLimitLower() { ask(Setting::LimitLower); }
    void setLimitUpper(double v) { set(Setting::LimitUpper, formatDouble(v)); }
    void queryLimitUpper() { ask(Setting::LimitUpper); }
    void clearLimits() { command(QStringLiteral("CALC:LIM:CLE\n")); }
    // The meter's results of its statistics and limit test.
    void queryStatisticsValues()
    {
        for (const QString &text : CommandSet::statisticsValueQueries())
            question(text);
    }
    void queryLimitFailures()
    {
        question(CommandSet::mathResultQuery(CommandSet::MathResult::LimitFailures));
    }
    void setScaleState(bool b) { set(Setting::ScaleState, formatBool(b)); }
    void queryScaleState() { ask(Setting::ScaleState); }
    void setScaleFunction(const QString &func) { set(Setting::ScaleFunction, func); }
    void queryScaleFunction() { ask(Setting::ScaleFunction); }
    void setDbRef(double v) { set(Setting::DbRef, formatDouble(v)); }
    void queryDbRef() { ask(Setting::DbRef); }
    void setDbmRef(double v) { set(Setting::DbmRef, formatDouble(v)); }
    void queryDbmRef() { ask(Setting::DbmRef); }
    void setRelState(bool b) { set(Setting::RelState, formatBool(b)); }
    void queryRelState() { ask(Setting::RelState); }
    void setRelData(double v) { set(Setting::RelData, formatDouble(v)); }
    void queryRelData() { ask(Setting::RelData); }

    void sendUnremote() { command(QStringLiteral("*UNREMOTE\n")); }

    // The meter state as last reported.
    bool rangeAuto() const { return cached(&StateCache::rangeAuto); }
    QString nplcText() const { return cached(&StateCache::nplcText); }
    bool impAuto() const { return cached(&StateCache::impAuto); }
    QString terminal() const { return cached(&StateCache::terminal); }
    QString tempUnit() const { return cached(&StateCache::tempUnit); }
    double rtdResistance() const { return cached(&StateCache::rtdResistance); }
    double frtdResistance() const { return cached(&StateCache::frtdResistance); }
    QString tcType() const { return cached(&StateCache::tcType); }
    QString rjunType() const { return cached(&StateCache::rjunType); }
    double rjunOffsetAdj() const { return cached(&StateCache::rjunOffsetAdj); }
    double rjun() const { return cached(&StateCache::rjun); }
    bool contBeep() const { return cached(&StateCache::contBeep); }
    int contThreshold() const { return cached(&StateCache::contThreshold); }
    bool statisticsState() const { return cached(&StateCache::statisticsState); }
    bool limitState() const { return cached(&StateCache::limitState); }
    double limitLower() const { return cached(&StateCache::limitLower); }
    double limitUpper() const { return cached(&StateCache::limitUpper); }
    MeterStatistics statisticsValues() const { return cached(&StateCache::statistics); }
    int limitFailures() const { return cached(&StateCache::limitFailures); }
    bool scaleState() const { return cached(&StateCache::scaleState); }
    QString scaleFunction() const { return cached(&StateCache::scaleFunction); }
    double dbRef() const { return cached(&StateCache::dbRef); }
    double dbmRef() const { return cached(&StateCache::dbmRef); }
    bool relState() const { return cached(&StateCache::relState); }
    double relData() const { return cached(&StateCache::relData); }
    int perExponent() const { return cached(&StateCache::perExponent); }
    int freqExponent() const { return cached(&StateCache::freqExponent); }

    // Decoded entries not yet delivered to the GUI thread, and the most there ever were.
    std::size_t undelivered() const;
    std::size_t peakUndelivered() const;

    // Argument formatting of the command set.
    static QString formatDouble(double v) { return CommandSet::formatDouble(v); }
    static QString formatBool(bool b) { return CommandSet::formatBool(b); }
    // The bytes as a C-locale number; 0 and a debug line when they are not one.
    static double toDoubleLogged(const QByteArray &bytes)
    {
        return ReadingParser::toDoubleLogged(bytes);
    }
    // Number of digits of the reading text for the function of `fi`.
    static int readingDigits(const FunInfo *fi) { return ReadingParser::readingDigits(fi); }

    // Fixed-width signed text of `text` scaled to the current function's prefixed unit.
    QString formatReading(const QByteArray &text, int digits) const
    {
        return ReadingParser::formatReading(text, digits, current.load());
    }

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
    // The meter state as last reported, in the order of the accessors.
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
    };

    void timerEvent(QTimerEvent *event) override;

    // Decodes `received` against the pending command (worker thread; the GUI thread only
    // where nothing else decodes, as in the tests).
    void decodeReply(const QByteArray &received);

    // Decoding steps.
    bool parseConf(const QByteArray &reply);
    void parsePanelConf(const QByteArray &reply);
    void parsePanelRangeAuto(const QByteArray &reply);
    // Makes `found` (another range of the current function) current and announces it.
    void moveRange(FunInfo *cur, FunInfo *found);
    void parseRangeReply(const QByteArray &reply);
    void parseReading(const QByteArray &reply);
    void applyTempUnit(const QString &letter);
    void applySetting(MeterSettings::Setting s, const MeterSettings::Value &v);
    void applyMathResult(CommandSet::MathResult r, const QByteArray &reply);
    template<typename T>
    void keep(T StateCache::*member, const T &value);

    // Raises a change signal on the GUI thread in its turn among the decoded replies.
    void post(std::function<void()> raise);

    using Setting = MeterSettings::Setting;
    void set(Setting s, const QString &argument)
    {
        enqueue(MeterSettings::setCommand(s, argument), false);
    }
    void ask(Setting s) { enqueue(MeterSettings::query(s), true); }
    void enqueue(const QString &text, bool needReply);
    // Queue a command without or with a reply; an empty text (the command does not apply)
    // queues nothing.
    void command(const QString &text)
    {
        if (!text.isEmpty())
            enqueue(text, false);
    }
    void question(const QString &text)
    {
        if (!text.isEmpty())
            enqueue(text, true);
    }
    void clearQueue();

    template<typename T>
    T cached(T StateCache::*member) const
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        return state.*member;
    }

    QList<FunInfo *> catalogue;
    std::atomic<bool> sampleDue{true};
    bool skipRepeat = false;
    std::atomic<int> sampleRateMs{1000};
    int samplePointCount = 1000;
    bool infinite = true;
    QString ipText = QStringLiteral("000.000.000.000");
    SerialSettings serial{QStringLiteral("COM1"), 9600, 0, 1};
    int timerId = 0;
    std::atomic<FunInfo *> current{nullptr};
    std::atomic<bool> closeOnLinkLoss{false};
    ReadThread *readThread = nullptr;
    // Decoded readings and signals on their way to the GUI thread.
    ReadingQueue *outbox = nullptr;
    // Since the last reading let through the sampling gate (decoding thread): when the
    // sampling timer of the GUI thread cannot tick (a long job there), readings still pass
    // at about the sampling rate.
    QElapsedTimer sinceSample;

    CommandQueue queue;
    TrafficTap traffic;

    bool usbRemoving = false;
    std::atomic<bool> confSynced{false};
    std::atomic<int> panelWatchMs{1000};
    // The count of the pending command that is the worker's own panel check (0: none).
    std::atomic<quint64> panelSeq{0};

    // Guards the state cache: written by the decoder on the worker, read by the window.
    mutable std::mutex stateMutex;
    StateCache state;
};
