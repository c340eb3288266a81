#include "Zerlin.h"

#include "DmmData.h"
#include "ReadThread.h"
#include "SerialDev.h"
#include "VISAUSB.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QTimerEvent>
#include <mutex>

#include <climits>
#include <cmath>

Q_LOGGING_CATEGORY(lcDriver, "zerlin.driver")

namespace {

// The "sub" part of a command: frequency and period are ranged by their input voltage.
QString subPart(const FunInfo *fi)
{
    if (fi->scpiName == QLatin1String("FREQ") || fi->scpiName == QLatin1String("PER"))
        return QStringLiteral("VOLT");
    return fi->scpiSub;
}

QByteArray trimmedReply(const QByteArray &reply)
{
    int n = reply.size();
    while (n > 0) {
        const char c = reply.at(n - 1);
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t')
            break;
        --n;
    }
    return n == reply.size() ? reply : reply.left(n);
}

QString trimmedCmd(const QString &cmd)
{
    int n = cmd.size();
    while (n > 0) {
        const QChar c = cmd.at(n - 1);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QLatin1Char(' ')
            && c != QLatin1Char('\t'))
            break;
        --n;
    }
    return cmd.left(n);
}

int integerOf(const QByteArray &reply)
{
    bool ok = false;
    const int v = reply.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

bool flagOf(const QByteArray &reply)
{
    return integerOf(reply) == 1;
}

bool isOnText(const QByteArray &reply)
{
    const QByteArray up = reply.toUpper();
    return up == "ON" || up == "1";
}

// Plain number read, finite values only: a meter never sends nan or inf.
bool readNumber(const QByteArray &bytes, double &out)
{
    bool ok = false;
    const double v = bytes.toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        out = 0;
        return false;
    }
    out = v;
    return true;
}

const QString readCmd = QStringLiteral("READ?\n");

// How long close() lets the worker finish what it is doing before ending its transfer,
// and how long an ended transfer may take to come back.
constexpr unsigned long closeGraceMs = 1000;
constexpr unsigned long closeAbortMs = 3000;

} // namespace

Zerlin::Zerlin(QObject *parent)
    : Dmm(parent)
    , catalogue(buildFunctionCatalogue())
{
}

Zerlin::~Zerlin()
{
    close();
    if (readThread) {
        // close() did not run (transport already gone): stop the worker anyway.
        readThread->stopRequested = true;
        readThread->quit = true;
        replyEvent.set();
        readThread->wait();
        delete readThread;
        readThread = nullptr;
    }
    clearQueue();
    qDeleteAll(catalogue);
}

bool Zerlin::isRangedFunction(const QString &name)
{
    static const char *const ranged[] = {"VOLT", "CURR", "RES", "FRES", "FREQ", "PER", "CAP"};
    for (const char *r : ranged) {
        if (name.compare(QLatin1String(r), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Connection

bool Zerlin::open(SerialDev *t)
{
    if (!t || readThread)
        return false;
    // Before the connections of Dmm::open: slots run in the order they were connected,
    // so each reply is tagged before it can reach the decoder.
    connect(t, &SerialDev::read, this, &Zerlin::tagReply,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    if (!Dmm::open(t))
        return false;

    if (auto *usb = qobject_cast<VISAUSB *>(transport)) {
        connect(usb, &VISAUSB::usbRemoved, this, &Zerlin::slotUsbRemoved, Qt::UniqueConnection);
        connect(usb, &VISAUSB::usbArrival, this, &Zerlin::slotUsbArrival, Qt::UniqueConnection);
    }

    {
        std::lock_guard<std::mutex> lock(cmdMutex);
        qDeleteAll(commands);
        commands.clear();
        inFlight = nullptr;
        hasPending = false;
        pendingCmd.clear();
        replyTags.clear();
    }
    current = nullptr;
    queryConf();

    readThread = new ReadThread(this);
    connect(readThread, &QThread::finished, this, &Zerlin::slotReadThreadFinished);
    readThread->start();
    if (readThread->isRunning() || readThread->isFinished()) {
        queryScaleState();
        queryScaleFunction();
        return true;
    }
    delete readThread;
    readThread = nullptr;
    return false;
}

void Zerlin::close()
{
    if (!isOpen() && !readThread)
        return;

    if (!usbRemoving) {
        replyEvent.set();
        sendUnremote();
    }

    if (readThread) {
        // The stop flag first, then the event: a worker that saw no stop request is then
        // sure to find the event set.
        readThread->stopRequested = true;
        replyEvent.set();
        // A worker between transfers ends at once (after "*UNREMOTE"). One that a silent or
        // trickling meter holds inside a transfer would keep the window waiting for the
        // link's whole time-out: after a moment the transfer is ended instead.
        if (!readThread->wait(closeGraceMs)) {
            if (transport)
                transport->abortTransfer();
            if (!readThread->wait(closeAbortMs)) {
                qDebug() << "Failed to stop the ThreadTask.";
                readThread->wait(); // the worker must not outlive the transport it uses
            }
        }
        delete readThread;
        readThread = nullptr;
        // Replies and the finished() of the ended worker that are still queued belong
        // to this connection; decoded later they would be read against the next one.
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    }

    {
        std::lock_guard<std::mutex> lock(cmdMutex);
        hasPending = false;
        pendingCmd.clear();
        replyTags.clear();
        // No worker is left to own the item it was busy with; the list owns it again.
        inFlight = nullptr;
    }

    Dmm::close();
}

void Zerlin::slotSerialDevRead(QByteArray data)
{
    std::optional<quint64> tag;
    {
        std::lock_guard<std::mutex> lock(cmdMutex);
        if (!replyTags.empty()) {
            tag = replyTags.front();
            replyTags.pop_front();
        }
    }
    decodeReply(data, tag);
}

void Zerlin::tagReply()
{
    std::lock_guard<std::mutex> lock(cmdMutex);
    replyTags.push_back(pendingSeq);
}

void Zerlin::slotSerialDevOpend()
{
    emit opened();
}

void Zerlin::slotSerialDevClosed()
{
    confSynced = false;
    emit closed();
}

void Zerlin::slotUsbRemoved()
{
    emit usbRemoved();
    usbRemoving = true;
    close();
    usbRemoving = false;
}

void Zerlin::slotUsbArrival()
{
    emit usbArrival();
}

void Zerlin::slotReadThreadFinished()
{
    // A finished() queued from a worker that close() already joined is stale.
    if (readThread && readThread == sender())
        close();
}

void Zerlin::setSampleRate(int ms)
{
    sampleRateMs = ms;
    if (timerId) {
        killTimer(timerId);
        timerId = 0;
    }
    if (ms > 0)
        timerId = startTimer(ms, Qt::CoarseTimer);
}

void Zerlin::timerEvent(QTimerEvent *)
{
    sampleDue = true;
}

// ---------------------------------------------------------------------------------------
// Command list

void Zerlin::enqueue(const QString &text, bool needReply)
{
    auto *item = new CmdItem{text, needReply};
    std::lock_guard<std::mutex> lock(cmdMutex);
    commands.append(item);
}

void Zerlin::clearQueue()
{
    std::lock_guard<std::mutex> lock(cmdMutex);
    // The item the worker is writing or waiting on stays with the worker.
    QList<CmdItem *> keep;
    for (CmdItem *item : qAsConst(commands)) {
        if (item == inFlight)
            keep.append(item);
        else
            delete item;
    }
    commands = keep;
}

QList<CmdItem> Zerlin::cmdList() const
{
    std::lock_guard<std::mutex> lock(cmdMutex);
    QList<CmdItem> copy;
    copy.reserve(commands.size());
    for (const CmdItem *item : commands)
        copy.append(*item);
    return copy;
}

QStringList Zerlin::queuedCommands() const
{
    std::lock_guard<std::mutex> lock(cmdMutex);
    QStringList texts;
    texts.reserve(commands.size());
    for (const CmdItem *item : commands)
        texts.append(item->text);
    return texts;
}

void Zerlin::setPending(const QString &text)
{
    hasPending = true;
    pendingCmd = text;
    ++pendingSeq;
}

bool Zerlin::sendCmdDirect(CmdItem *item)
{
    {
        // Under the lock: the GUI thread may be copying the list at this moment.
        std::lock_guard<std::mutex> lock(cmdMutex);
        if (!item->text.endsWith(QLatin1Char('\n')))
            item->text.append(QLatin1Char('\n'));
        // Reset together with the change of command: the decoder sets the event only
        // while the command it decoded for is still pending (decodeReply), so a late
        // reply to the previous command cannot release the wait for this one.
        replyEvent.reset();
        setPending(item->text);
    }
    qCDebug(lcDriver).noquote() << "sendCmdDirect: "
                                << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))
                                << item->text;
    SerialDev *t = transport;
    if (!t)
        return false;
    return t->write(item->text.toLatin1()) != -1;
}

bool Zerlin::queryRange(const FunInfo *fi)
{
    if (!fi || !isRangedFunction(fi->scpiName))
        return false;
    const QString sub = subPart(fi);
    CmdItem item{QStringLiteral("%1:%2RANG?\n")
                     .arg(fi->scpiName, sub.isEmpty() ? QString() : sub + QLatin1Char(':')),
                 true};
    return sendCmdDirect(&item);
}

// ---------------------------------------------------------------------------------------
// Command set

QString Zerlin::formatDouble(double v)
{
    return QString::number(v, 'g', 6);
}

void Zerlin::setFunction(const FunInfo *fi, bool clearList)
{
    if (!fi)
        return;
    if (clearList)
        clearQueue();
    const QString &name = fi->scpiName;
    const QString func = name == QLatin1String("TC") ? QStringLiteral("TEMP") : name;
    QString sub;
    const bool bare = name == QLatin1String("TEMP") || name == QLatin1String("TC")
                      || name == QLatin1String("CONT") || name == QLatin1String("DIOD")
                      || name == QLatin1String("FREQ");
    if (!bare && !fi->scpiSub.isEmpty())
        sub = QLatin1Char(':') + fi->scpiSub;
    enqueue(QStringLiteral("FUNC \"%1%2\"\n").arg(func, sub), false);
}

void Zerlin::setRange(const FunInfo *fi)
{
    if (!fi)
        return;
    const QString sub = subPart(fi);
    enqueue(QStringLiteral("%1:%2RANG %3\n")
                .arg(fi->scpiName, sub.isEmpty() ? QString() : sub + QLatin1Char(':'),
                     formatDouble(fi->range)),
            false);
}

void Zerlin::setRangeAuto(const FunInfo *fi, bool on)
{
    if (!fi)
        return;
    const QString sub = subPart(fi);
    enqueue(
        QStringLiteral("%1%2:RANG:AUTO %3\n")
            .arg(fi->scpiName, sub.isEmpty() ? QString() : QLatin1Char(':') + sub, formatBool(on)),
        false);
}

void Zerlin::queryRangeAuto(const FunInfo *fi)
{
    if (!fi)
        return;
    const QString sub = subPart(fi);
    enqueue(QStringLiteral("%1%2:RANG:AUTO?\n")
                .arg(fi->scpiName, sub.isEmpty() ? QString() : QLatin1Char(':') + sub),
            true);
}

void Zerlin::queryConf()
{
    enqueue(QStringLiteral("CONF?\n"), true);
}

void Zerlin::queryFunctionSettings(const FunInfo *fi)
{
    if (!fi)
        return;
    auto is = [fi](const char *n) {
        return fi->scpiName.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
    };
    const bool dc = fi->scpiSub == QLatin1String("DC");
    if (is("VOLT")) {
        if (dc) {
            queryNplc(fi);
            queryImpAuto();
        }
    } else if (is("CURR")) {
        if (dc)
            queryNplc(fi);
        queryTerminal(fi);
    } else if ((is("RES") || is("FRES")) && fi->scpiSub.isEmpty()) {
        queryNplc(fi);
    } else if (is("TEMP") || is("TC")) {
        queryTempUnit();
        queryRtdResistance();
        queryTcType();
        queryRjunType();
        queryRjunOffsetAdj();
        queryRjun();
    } else if (is("CONT")) {
        queryContBeep();
        queryContThreshold();
    }
    if (!is("TEMP") && !is("TC") && !is("CONT") && !is("DIOD"))
        queryRangeAuto(fi);
    if (!is("CONT") && !is("DIOD")) {
        queryRelState();
        queryRelData();
    }
}

static QString rateWord(int rate)
{
    switch (rate) {
    case 1:
        return QStringLiteral("Slow");
    case 2:
        return QStringLiteral("Medium");
    case 3:
        return QStringLiteral("Fast");
    default:
        return QString();
    }
}

void Zerlin::setNplc(int rate, const FunInfo *fi)
{
    if (!fi)
        return;
    const QString &n = fi->scpiName;
    if ((n == QLatin1String("VOLT") || n == QLatin1String("CURR"))
        && fi->scpiSub == QLatin1String("DC"))
        enqueue(QStringLiteral("%1:%2:NPLC %3").arg(n, fi->scpiSub, rateWord(rate)), false);
    else if (n == QLatin1String("RES") || n == QLatin1String("FRES"))
        enqueue(QStringLiteral("%1:NPLC %2").arg(n, rateWord(rate)), false);
}

void Zerlin::queryNplc(const FunInfo *fi)
{
    if (!fi)
        return;
    const QString &n = fi->scpiName;
    if ((n == QLatin1String("VOLT") || n == QLatin1String("CURR"))
        && fi->scpiSub == QLatin1String("DC"))
        enqueue(QStringLiteral("%1:%2:NPLC?").arg(n, fi->scpiSub), true);
    else if (n == QLatin1String("RES") || n == QLatin1String("FRES"))
        enqueue(QStringLiteral("%1:NPLC?").arg(n), true);
}

void Zerlin::setImpAuto(bool on)
{
    enqueue(QStringLiteral("VOLT:DC:IMP:AUTO %1").arg(formatBool(on)), false);
}

void Zerlin::queryImpAuto()
{
    enqueue(QStringLiteral("VOLT:DC:IMP:AUTO?"), true);
}

void Zerlin::setTerminal(const FunInfo *fi, const QString &term)
{
    if (!fi)
        return;
    enqueue(QStringLiteral("CURR:%1:TERM %2\n").arg(fi->scpiSub, term), false);
}

void Zerlin::queryTerminal(const FunInfo *fi)
{
    if (!fi)
        return;
    enqueue(QStringLiteral("CURR:%1:TERM?\n").arg(fi->scpiSub), true);
}

void Zerlin::setTempSensor(const FunInfo *fi)
{
    if (!fi)
        return;
    const bool temp = fi->scpiName.compare(QLatin1String("TEMP"), Qt::CaseInsensitive) == 0;
    enqueue(QStringLiteral("TEMP:TRAN:TYPE %1\n").arg(temp ? fi->scpiSub : QStringLiteral("TC")),
            false);
}

void Zerlin::setTempUnit(const QString &unit)
{
    enqueue(QStringLiteral("UNIT:TEMP %1\n").arg(unit), false);
}

void Zerlin::queryTempUnit()
{
    enqueue(QStringLiteral("UNIT:TEMP?\n"), true);
}

void Zerlin::setRtdResistance(const FunInfo *fi, double ohms)
{
    if (!fi)
        return;
    enqueue(QStringLiteral("TEMP:TRAN:%1:RES %2\n").arg(fi->scpiSub, formatDouble(ohms)), false);
}

void Zerlin::queryRtdResistance()
{
    enqueue(QStringLiteral("TEMP:TRAN:RTD:RES?\n"), true);
    enqueue(QStringLiteral("TEMP:TRAN:FRTD:RES?\n"), true);
}

void Zerlin::setTcType(const QString &type)
{
    enqueue(QStringLiteral("TEMP:TRAN:TC:TYPE %1\n").arg(type), false);
}

void Zerlin::queryTcType()
{
    enqueue(QStringLiteral("TEMP:TRAN:TC:TYPE?\n"), true);
}

void Zerlin::setRjunType(const QString &type)
{
    enqueue(QStringLiteral("TEMP:TRAN:TC:RJUN:TYPE %1\n").arg(type), false);
}

void Zerlin::queryRjunType()
{
    enqueue(QStringLiteral("TEMP:TRAN:TC:RJUN:TYPE?\n"), true);
}

void Zerlin::setRjunOffsetAdj(double v)
{
    enqueue(QStringLiteral("TEMP:TRAN:TC:RJUN:OFFS:ADJ %1\n").arg(formatDouble(v)), false);
}

void Zerlin::queryRjunOffsetAdj()
{
    enqueue(QStringLiteral("TEMP:TRAN:TC:RJUN:OFFS:ADJ?\n"), true);
}

void Zerlin::setRjun(double v)
{
    enqueue(QStringLiteral("TEMP:TRAN:TC:RJUN %1\n").arg(formatDouble(v)), false);
}

void Zerlin::queryRjun()
{
    enqueue(QStringLiteral("TEMP:TRAN:TC:RJUN?\n"), true);
}

void Zerlin::setContBeep(bool on)
{
    enqueue(QStringLiteral("CONT:BEEP:STAT %1\n").arg(formatBool(on)), false);
}

void Zerlin::queryContBeep()
{
    enqueue(QStringLiteral("CONT:BEEP:STAT?\n"), true);
}

void Zerlin::setContThreshold(int v)
{
    enqueue(QStringLiteral("CONT:THR:VAL %1\n").arg(v), false);
}

void Zerlin::queryContThreshold()
{
    enqueue(QStringLiteral("CONT:THR:VAL?\n"), true);
}

void Zerlin::setStatisticsState(bool b)
{
    enqueue(QStringLiteral("CALC:AVER:STAT %1\n").arg(formatBool(b)), false);
}

void Zerlin::queryStatisticsState()
{
    enqueue(QStringLiteral("CALC:AVER:STAT?\n"), true);
}

void Zerlin::clearStatistics()
{
    enqueue(QStringLiteral("CALC:AVER:CLE\n"), false);
}

void Zerlin::setLimitState(bool b)
{
    enqueue(QStringLiteral("CALC:LIM:STAT %1\n").arg(formatBool(b)), false);
}

void Zerlin::queryLimitState()
{
    enqueue(QStringLiteral("CALC:LIM:STAT?\n"), true);
}

void Zerlin::setLimitLower(double v)
{
    enqueue(QStringLiteral("CALC:LIM:LOW %1\n").arg(formatDouble(v)), false);
}

void Zerlin::queryLimitLower()
{
    enqueue(QStringLiteral("CALC:LIM:LOW?\n"), true);
}

void Zerlin::setLimitUpper(double v)
{
    enqueue(QStringLiteral("CALC:LIM:UPP %1\n").arg(formatDouble(v)), false);
}

void Zerlin::queryLimitUpper()
{
    enqueue(QStringLiteral("CALC:LIM:UPP?\n"), true);
}

void Zerlin::clearLimits()
{
    enqueue(QStringLiteral("CALC:LIM:CLE\n"), false);
}

void Zerlin::queryStatisticsValues()
{
    for (const char *value : {"COUN", "AVER", "MIN", "MAX", "SDEV"})
        enqueue(QStringLiteral("CALC:AVER:%1?\n").arg(QLatin1String(value)), true);
}

void Zerlin::queryLimitFailures()
{
    enqueue(QStringLiteral("CALC:LIM:FAIL?\n"), true);
}

bool Zerlin::decodeMathResult(const QString &cmd, const QByteArray &reply)
{
    MeterStatistics &st = state.statistics;
    if (cmd.startsWith(QLatin1String("CALC:LIM:FAIL?"))) {
        const double v = toDoubleLogged(reply);
        state.limitFailures = v >= double(INT_MAX) ? INT_MAX : v <= 0 ? 0 : int(v);
        emit limitFailuresUpdate(state.limitFailures);
        return true;
    }
    if (!cmd.startsWith(QLatin1String("CALC:AVER:"))
        || cmd.startsWith(QLatin1String("CALC:AVER:STAT")))
        return false;
    const QString what = cmd.mid(10).section(QLatin1Char('?'), 0, 0);
    const double v = toDoubleLogged(reply);
    if (what == QLatin1String("COUN"))
        st.count = v >= double(INT_MAX) ? INT_MAX : v <= 0 ? 0 : int(v);
    else if (what == QLatin1String("AVER"))
        st.average = v;
    else if (what == QLatin1String("MIN"))
        st.minimum = v;
    else if (what == QLatin1String("MAX"))
        st.maximum = v;
    else if (what == QLatin1String("SDEV"))
        st.deviation = v;
    else
        return false;
    emit statisticsValuesUpdate();
    return true;
}

void Zerlin::setScaleState(bool b)
{
    enqueue(QStringLiteral("CALC:SCAL:STAT %1\n").arg(formatBool(b)), false);
}

void Zerlin::queryScaleState()
{
    enqueue(QStringLiteral("CALC:SCAL:STAT?\n"), true);
}

void Zerlin::setScaleFunction(const QString &func)
{
    enqueue(QStringLiteral("CALC:SCAL:FUNC %1\n").arg(func), false);
}

void Zerlin::queryScaleFunction()
{
    enqueue(QStringLiteral("CALC:SCAL:FUNC?\n"), true);
}

void Zerlin::setDbRef(double v)
{
    enqueue(QStringLiteral("CALC:SCAL:DB:REF %1\n").arg(formatDouble(v)), false);
}

void Zerlin::queryDbRef()
{
    enqueue(QStringLiteral("CALC:SCAL:DB:REF?\n"), true);
}

void Zerlin::setDbmRef(double v)
{
    enqueue(QStringLiteral("CALC:SCAL:DBM:REF %1\n").arg(formatDouble(v)), false);
}

void Zerlin::queryDbmRef()
{
    enqueue(QStringLiteral("CALC:SCAL:DBM:REF?\n"), true);
}

void Zerlin::setRelState(bool b)
{
    enqueue(QStringLiteral("CALC:RELAT:STAT %1\n").arg(formatBool(b)), false);
}

void Zerlin::queryRelState()
{
    enqueue(QStringLiteral("CALC:RELAT:STAT?\n"), true);
}

void Zerlin::setRelData(double v)
{
    enqueue(QStringLiteral("CALC:RELAT:DATA %1\n").arg(formatDouble(v)), false);
}

void Zerlin::queryRelData()
{
    enqueue(QStringLiteral("CALC:RELAT:DATA?\n"), true);
}

void Zerlin::sendUnremote()
{
    enqueue(QStringLiteral("*UNREMOTE\n"), false);
}

// ---------------------------------------------------------------------------------------
// Reply decoding

void Zerlin::decodeFrame(QByteArray received)
{
    decodeReply(received, std::nullopt);
}

void Zerlin::decodeReply(const QByteArray &received, std::optional<quint64> tag)
{
    const QByteArray reply = trimmedReply(received);
    QString cmd;
    quint64 seq = 0;
    {
        std::lock_guard<std::mutex> lock(cmdMutex);
        if (!hasPending)
            return;
        if (tag && *tag != pendingSeq) {
            qCDebug(lcDriver).noquote() << "Zerlin::decodeFrame: late reply dropped" << received;
            return;
        }
        cmd = pendingCmd;
        seq = pendingSeq;
    }
    if (cmd.isEmpty())
        return;

    qCDebug(lcDriver).noquote() << "Zerlin::decodeFrame"
                                << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))
                                << cmd.trimmed() << received;

    auto starts = [&cmd](const char *s) { return cmd.startsWith(QLatin1String(s)); };
    auto has = [&cmd](const char *s) { return cmd.contains(QLatin1String(s)); };

    FunInfo *cur = current.load();
    if (starts("READ?") && cur) {
        parseReading(reply);
    } else if (trimmedCmd(cmd).endsWith(QLatin1String("RANG?"))) {
        parseRangeReply(reply);
    } else if (starts("CONF?")) {
        if (!parseConf(reply)) {
            queryConf();
        } else {
            if (!confSynced) {
                confSynced = true;
                queryConf();
                queryFunctionSettings(current.load());
            } else {
                emit funUpdated(current.load());
            }
            qCDebug(lcDriver).noquote() << "decodeFrame-CONF?: " << received;
        }
    } else if (has("RANG:AUTO?")) {
        state.rangeAuto = flagOf(reply);
        emit rangeAutoUpdate(current.load(), state.rangeAuto);
    } else if (starts("UNIT:TEMP?")) {
        applyTempUnit(received);
    } else if (has("NPLC?")) {
        state.nplcText = QString::fromLatin1(reply);
        const QByteArray up = reply.toUpper();
        const int rate = up == "SLOW" ? 1 : up == "MEDIUM" ? 2 : up == "FAST" ? 3 : 0;
        emit nplcUpdated(rate);
    } else if (has("IMP:AUTO?")) {
        state.impAuto = isOnText(reply);
        emit impUpdated(state.impAuto);
    } else if (starts("TEMP:TRAN") && has("RES") && has("?")) {
        if (has("FRTD"))
            state.frtdResistance = toDoubleLogged(reply);
        else if (has("RTD"))
            state.rtdResistance = toDoubleLogged(reply);
    } else if (starts("TEMP:TRAN:TC:TYPE?")) {
        state.tcType = QString::fromLatin1(reply).toUpper();
    } else if (starts("TEMP:TRAN:TC:RJUN:TYPE?")) {
        state.rjunType = QString::fromLatin1(reply).toUpper();
    } else if (starts("TEMP:TRAN:TC:RJUN:OFFS:ADJ?")) {
        state.rjunOffsetAdj = toDoubleLogged(reply);
    } else if (starts("TEMP:TRAN:TC:RJUN?")) {
        state.rjun = toDoubleLogged(reply);
    } else if (has("TERM") && has("CURR") && has("?")) {
        state.terminal = reply == "200mA" ? QStringLiteral("Small") : QStringLiteral("Big");
        emit curTermUpdate(state.terminal);
    } else if (starts("CONT:THR:VAL?")) {
        // Clamped: a hostile reply such as 1e300 must not overflow the conversion.
        const double v = toDoubleLogged(reply);
        state.contThreshold = v >= double(INT_MAX)   ? INT_MAX
                              : v <= double(INT_MIN) ? INT_MIN
                                                     : int(std::trunc(v));
    } else if (starts("CONT:BEEP:STAT?")) {
        state.contBeep = flagOf(reply);
        emit contBeeperStateUpdate(state.contBeep);
    } else if (decodeMathResult(cmd, reply)) {
    } else if (starts("CALC:AVER:STAT?")) {
        state.statisticsState = flagOf(reply);
        emit statisticsStateUpdate(state.statisticsState);
    } else if (starts("CALC:LIM:STAT?")) {
        state.limitState = flagOf(reply);
        emit limitStateUpdate(state.limitState);
    } else if (starts("CALC:LIM:LOW?")) {
        state.limitLower = toDoubleLogged(reply);
        emit limitLowerUpdate(state.limitLower);
    } else if (starts("CALC:LIM:UPP?")) {
        state.limitUpper = toDoubleLogged(reply);
        emit limitUpperUpdate(state.limitUpper);
    } else if (starts("CALC:SCAL:STAT?")) {
        state.scaleState = flagOf(reply);
        emit scaleStateUpdate(state.scaleState);
    } else if (starts("CALC:SCAL:FUNC?")) {
        state.scaleFunction = QString::fromLatin1(reply);
    } else if (starts("CALC:SCAL:DB:REF?")) {
        state.dbRef = toDoubleLogged(reply);
        emit dBValueUpdate(state.dbRef);
    } else if (starts("CALC:SCAL:DBM:REF?")) {
        state.dbmRef = toDoubleLogged(reply);
        emit dBmValueUpdate(state.dbmRef);
    } else if (starts("CALC:RELAT:STAT?")) {
        state.relState = flagOf(reply);
        emit relStateUpdate(state.relState);
    } else if (starts("CALC:RELAT:DATA?")) {
        state.relData = toDoubleLogged(reply);
        emit relDataUpdate(state.relData);
    } else {
        return;
    }
    // Only while the command is still pending: after a time-out the worker has moved on,
    // and this set would release its wait for the next reply.
    std::lock_guard<std::mutex> lock(cmdMutex);
    if (seq == pendingSeq)
        replyEvent.set();
}

bool Zerlin::parseConf(const QByteArray &reply)
{
    const QString text = QString::fromLatin1(reply);
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;

    FunInfo *found = nullptr;
    bool hit = false;
    if (text.contains(QLatin1String("TC")) || text.contains(QLatin1String("CONT"))
        || text.contains(QLatin1String("DIOD"))) {
        hit = findFunInfo(catalogue, parts.first(), QString(), 0, found, false, state.scaleState);
    } else if (text.contains(QLatin1String("TEMP"))) {
        if (parts.size() != 2)
            return false;
        hit = findFunInfo(catalogue, parts.at(0), parts.at(1), 0, found, false, state.scaleState);
    } else {
        if (parts.size() != 2)
            return false;
        const QStringList pieces = parts.at(0).split(QLatin1Char(':'));
        const QString name = pieces.at(0);
        const QString sub = pieces.size() > 1 ? pieces.at(1) : QString();
        // A range that is not a number would select the lowest range: ask again instead.
        double value = 0;
        if (!readNumber(parts.at(1).toLatin1(), value)) {
            qCDebug(lcDriver) << "failed double value!!!!!!!!!!!!!!!!!!!!!";
            return false;
        }
        hit = findFunInfo(catalogue, name, sub, value, found, true, state.scaleState);
    }
    if (!hit)
        return false;
    current = found;
    return true;
}

void Zerlin::parseRangeReply(const QByteArray &reply)
{
    FunInfo *cur = current.load();
    if (!cur)
        return;
    // A broken reply must not move the range to the lowest one.
    double value = 0;
    if (!readNumber(reply, value)) {
        qCDebug(lcDriver) << "failed double value!!!!!!!!!!!!!!!!!!!!!";
        return;
    }
    FunInfo *found = nullptr;
    if (!findFunInfo(catalogue, cur->scpiName, cur->scpiSub, value, found, true, state.scaleState)
        || found == cur)
        return;
    emit rangeUpdated(found);
    if (found->prefix != cur->prefix || found->unit != cur->unit)
        emit unitUpdate();
    current = found;
}

void Zerlin::applyTempUnit(const QByteArray &received)
{
    state.tempUnit = received.isEmpty() ? QString() : QString(QLatin1Char(received.at(0)));
    if (FunInfo *cur = current.load()) {
        if (cur->scpiName == QLatin1String("TEMP") || cur->scpiName == QLatin1String("TC")) {
            cur->unit = temperatureSymbol(state.tempUnit);
        } else {
            cur->unit.clear();
        }
    }
    emit tempUnitUpdated(state.tempUnit);
}

// ---------------------------------------------------------------------------------------
// Readings

double Zerlin::toDoubleLogged(const QByteArray &bytes)
{
    double v = 0;
    if (!readNumber(bytes, v))
        qCDebug(lcDriver) << "failed double value!!!!!!!!!!!!!!!!!!!!!";
    return v;
}

int Zerlin::readingDigits(const FunInfo *fi)
{
    if (!fi)
        return 6;
    if (fi->scpiName == QLatin1String("CAP") || fi->scpiName == QLatin1String("TEMP"))
        return 4;
    if (fi->scpiName == QLatin1String("TC"))
        return 5;
    return 6;
}

QString Zerlin::formatReading(const QByteArray &text, int digits) const
{
    const FunInfo *cur = current.load();
    double v = toDoubleLogged(text);
    int width = 1;
    if (cur) {
        v *= std::pow(10.0, cur->exponent);
        long long whole = static_cast<long long>(std::trunc(std::fabs(cur->scaledRange)));
        width = 0;
        do {
            ++width;
            whole /= 10;
        } while (whole > 0);
    }
    const int decimals = qMax(0, digits - width);
    QString s = QString::number(std::fabs(v), 'f', decimals);
    if (s.size() < digits + 1)
        s.prepend(QString(digits + 1 - s.size(), QLatin1Char('0')));
    s.prepend(v < 0 ? QLatin1Char('-') : QLatin1Char('+'));
    return s;
}

void Zerlin::parseReading(const QByteArray &reply)
{
    FunInfo *cur = current.load();
    if (!cur)
        return;
    if (!sampleDue && sampleRateMs != 0)
        return;
    sampleDue = false;
    // The receiver owns the record; with nobody listening it would only leak.
    if (!isSignalConnected(QMetaMethod::fromSignal(&Dmm::display)))
        return;

    const int nul = reply.indexOf('\0');
    auto *data = new DmmData(nul < 0 ? reply : reply.left(nul), cur);
    double v = 0;
    readNumber(reply, v);

    const QString &name = cur->scpiName;
    const int digits = readingDigits(cur);
    auto fullScale = [this, cur]() {
        return formatReading(QByteArray::number(cur->range, 'f', 10), 6).toDouble();
    };

    const bool freqOrPeriod = name == QLatin1String("FREQ") || name == QLatin1String("PER");
    double value = 0;
    QString text;
    if (name.compare(QLatin1String("CONT"), Qt::CaseInsensitive) == 0 && v > 1200) {
        text = QStringLiteral("OPEN");
        value = fullScale();
    } else if (std::fabs(v) >= 9.9e37 && !(freqOrPeriod && v <= -9.9e40)) {
        // The input-overload value of frequency and period is beyond the over-range value
        // too; it is told apart below.
        value = fullScale();
        if (name == QLatin1String("DIOD")) {
            text = QStringLiteral("OPEN");
        } else {
            text = QStringLiteral("OL");
            data->setOverload(true);
            if (name == QLatin1String("FREQ"))
                data->setUnit(QStringLiteral("MHz"));
            else if (name == QLatin1String("PER"))
                data->setUnit(QStringLiteral("ns"));
        }
    } else if (freqOrPeriod) {
        const bool freq = name == QLatin1String("FREQ");
        if (v <= -9.9e40) {
            data->setInputOverload(true);
            (freq ? state.freqExponent : state.perExponent) = 0;
            value = 0;
            data->setUnit(cur->prefix + QStringLiteral("VAC"));
            text = QStringLiteral("OL");
        } else {
            int e;
            if (freq) {
                if (v >= 1000000) {
                    e = -2;
                    data->setUnit(QStringLiteral("MHz"));
                } else if (v >= 1000) {
                    e = -1;
                    data->setUnit(QStringLiteral("kHz"));
                } else {
                    e = 0;
                    data->setUnit(QStringLiteral("Hz"));
                }
                state.freqExponent = e;
            } else {
                if (v < 1e-6) {
                    e = 3;
                    data->setUnit(QStringLiteral("ns"));
                } else if (v < 1e-3) {
                    e = 2;
                    data->setUnit(QStringLiteral("us"));
                } else if (v < 1) {
                    e = 1;
                    data->setUnit(QStringLiteral("ms"));
                } else {
                    e = 0;
                    data->setUnit(QStringLiteral("s"));
                }
                state.perExponent = e;
            }
            v *= std::pow(1000.0, e);
            text = QString::number(v, 'g', 6);
            if (text == QLatin1String("0")) {
                text = QStringLiteral("+0.00000");
            } else {
                if (!text.startsWith(QLatin1Char('-')) && !text.startsWith(QLatin1Char('+')))
                    text.prepend(QLatin1Char('+'));
                text.truncate(digits + 2);
            }
            value = v;
        }
    } else {
        text = formatReading(reply, digits);
        value = text.toDouble();
    }

    data->setValue(value);
    data->setText(text);
    qCDebug(lcDriver) << value;
    data->setTime(QDateTime::currentDateTime());
    data->mathOn = state.scaleState;
    data->mathFunction = state.scaleFunction;
    data->tempUnit = state.tempUnit;
    emit display(data);
}
