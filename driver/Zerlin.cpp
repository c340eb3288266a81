#include "Zerlin.h"

#include "DmmData.h"
#include "MeterSettings.h"
#include "ReadThread.h"
#include "ReadingParser.h"
#include "ReadingQueue.h"
#include "SerialDev.h"
#include "VISAUSB.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QThread>
#include <QTimerEvent>

#include <mutex>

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

using ReadingParser::readNumber;

// How long close() lets the worker finish what it is doing before ending its transfer,
// and how long an ended transfer may take to come back.
constexpr unsigned long closeGraceMs = 1000;
constexpr unsigned long closeAbortMs = 3000;

} // namespace

Zerlin::Zerlin(QObject *parent)
    : Dmm(parent)
    , catalogue(buildFunctionCatalogue())
{
    outbox = new ReadingQueue([this](DmmData *d) { emit display(d); }, this);
}

Zerlin::~Zerlin()
{
    close();
    if (readThread) {
        // close() did not run (transport already gone): stop the worker anyway.
        readThread->stopRequested = true;
        readThread->quit = true;
        readThread->wait();
        delete readThread;
        readThread = nullptr;
    }
    clearQueue();
    // Readings still on their way belong to nobody else.
    outbox->discard();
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
    if (!Dmm::open(t))
        return false;

    if (auto *usb = qobject_cast<VISAUSB *>(transport)) {
        connect(usb, &VISAUSB::usbRemoved, this, &Zerlin::slotUsbRemoved, Qt::UniqueConnection);
        connect(usb, &VISAUSB::usbArrival, this, &Zerlin::slotUsbArrival, Qt::UniqueConnection);
    }

    queue.reset();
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

    if (!usbRemoving)
        sendUnremote();

    if (readThread) {
        readThread->stopRequested = true;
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
        // A finished() of the ended worker that is still queued belongs to this connection.
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    }
    // Everything the meter answered on this connection reaches the window before closed().
    outbox->drainAll();

    queue.clearPending();
    Dmm::close();
}

void Zerlin::slotSerialDevRead(QByteArray data)
{
    // Connected directly: runs where the transport read the reply, on the worker.
    decodeReply(data);
}

void Zerlin::post(std::function<void()> raise)
{
    outbox->pushCall(std::move(raise));
    // Decoding on the GUI thread itself (nothing else is decoding then): deliver now.
    if (QThread::currentThread() == thread())
        outbox->drainAll();
}

std::size_t Zerlin::undelivered() const
{
    return outbox->size();
}

std::size_t Zerlin::peakUndelivered() const
{
    return outbox->peakSize();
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
    queue.append(text, needReply);
}

void Zerlin::clearQueue()
{
    queue.clear();
}

QList<CmdItem> Zerlin::cmdList() const
{
    return queue.items();
}

QStringList Zerlin::queuedCommands() const
{
    return queue.texts();
}

bool Zerlin::sendCmdDirect(CmdItem *item)
{
    const QString text = queue.startWriting(item);
    qCDebug(lcDriver).noquote() << "sendCmdDirect: "
                                << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))
                                << text;
    SerialDev *t = transport;
    if (!t)
        return false;
    return t->write(text.toLatin1()) != -1;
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

void Zerlin::clearStatistics()
{
    enqueue(QStringLiteral("CALC:AVER:CLE\n"), false);
}

void Zerlin::clearLimits()
{
    enqueue(QStringLiteral("CALC:LIM:CLE\n"), false);
}

void Zerlin::sendUnremote()
{
    enqueue(QStringLiteral("*UNREMOTE\n"), false);
}

// ---------------------------------------------------------------------------------------
// Reply decoding

void Zerlin::decodeFrame(QByteArray received)
{
    decodeReply(received);
}

void Zerlin::decodeReply(const QByteArray &received)
{
    const QByteArray reply = trimmedReply(received);
    const CommandQueue::Pending pending = queue.pending();
    if (!pending.present || pending.text.isEmpty())
        return;
    const QString &cmd = pending.text;

    qCDebug(lcDriver).noquote() << "Zerlin::decodeFrame"
                                << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))
                                << cmd.trimmed() << received;

    auto starts = [&cmd](const char *s) { return cmd.startsWith(QLatin1String(s)); };
    auto has = [&cmd](const char *s) { return cmd.contains(QLatin1String(s)); };

    FunInfo *cur = current.load();
    const MeterSettings::Row *setting = nullptr;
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
                const FunInfo *fi = current.load();
                post([this, fi] { emit funUpdated(fi); });
            }
            qCDebug(lcDriver).noquote() << "decodeFrame-CONF?: " << received;
        }
    } else if (has("RANG:AUTO?")) {
        const bool on = MeterSettings::read(MeterSettings::Kind::Flag, reply).flag;
        keep(&StateCache::rangeAuto, on);
        const FunInfo *fi = current.load();
        post([this, fi, on] { emit rangeAutoUpdate(fi, on); });
    } else if (has("NPLC?")) {
        keep(&StateCache::nplcText, QString::fromLatin1(reply));
        const QByteArray up = reply.toUpper();
        const int rate = up == "SLOW" ? 1 : up == "MEDIUM" ? 2 : up == "FAST" ? 3 : 0;
        post([this, rate] { emit nplcUpdated(rate); });
    } else if (starts("TEMP:TRAN") && has("RES") && has("?")) {
        if (has("FRTD"))
            keep(&StateCache::frtdResistance, toDoubleLogged(reply));
        else if (has("RTD"))
            keep(&StateCache::rtdResistance, toDoubleLogged(reply));
    } else if (has("TERM") && has("CURR") && has("?")) {
        const QString term = reply == "200mA" ? QStringLiteral("Small") : QStringLiteral("Big");
        keep(&StateCache::terminal, term);
        post([this, term] { emit curTermUpdate(term); });
    } else if ((setting = MeterSettings::answeredBy(cmd))) {
        // The temperature letter is the first byte as received, blanks and all.
        applySetting(setting->setting,
                     MeterSettings::read(setting->kind, setting->kind == MeterSettings::Kind::Letter
                                                            ? received
                                                            : reply));
    } else {
        return;
    }
    queue.markHandled(pending.seq);
}

template<typename T>
void Zerlin::keep(T StateCache::*member, const T &value)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    state.*member = value;
}

void Zerlin::applySetting(MeterSettings::Setting s, const MeterSettings::Value &v)
{
    using S = MeterSettings::Setting;
    // Stores the value and raises its change signal with it, in its turn.
    auto store = [this](auto member, auto value, auto signal) {
        keep(member, value);
        post([this, value, signal] { emit(this->*signal)(value); });
    };
    switch (s) {
    case S::ImpAuto:
        return store(&StateCache::impAuto, v.flag, &Zerlin::impUpdated);
    case S::TempUnit:
        return applyTempUnit(v.text);
    case S::TcType:
        return keep(&StateCache::tcType, v.text);
    case S::RjunType:
        return keep(&StateCache::rjunType, v.text);
    case S::RjunOffsetAdj:
        return keep(&StateCache::rjunOffsetAdj, v.number);
    case S::Rjun:
        return keep(&StateCache::rjun, v.number);
    case S::ContThreshold:
        return keep(&StateCache::contThreshold, int(v.number));
    case S::ContBeep:
        return store(&StateCache::contBeep, v.flag, &Zerlin::contBeeperStateUpdate);
    case S::Statistics:
        return store(&StateCache::statisticsState, v.flag, &Zerlin::statisticsStateUpdate);
    case S::LimitState:
        return store(&StateCache::limitState, v.flag, &Zerlin::limitStateUpdate);
    case S::LimitLower:
        return store(&StateCache::limitLower, v.number, &Zerlin::limitLowerUpdate);
    case S::LimitUpper:
        return store(&StateCache::limitUpper, v.number, &Zerlin::limitUpperUpdate);
    case S::ScaleState:
        return store(&StateCache::scaleState, v.flag, &Zerlin::scaleStateUpdate);
    case S::ScaleFunction:
        return keep(&StateCache::scaleFunction, v.text);
    case S::DbRef:
        return store(&StateCache::dbRef, v.number, &Zerlin::dBValueUpdate);
    case S::DbmRef:
        return store(&StateCache::dbmRef, v.number, &Zerlin::dBmValueUpdate);
    case S::RelState:
        return store(&StateCache::relState, v.flag, &Zerlin::relStateUpdate);
    case S::RelData:
        return store(&StateCache::relData, v.number, &Zerlin::relDataUpdate);
    }
}

bool Zerlin::parseConf(const QByteArray &reply)
{
    const QString text = QString::fromLatin1(reply);
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;

    const bool scale = scaleState();
    FunInfo *found = nullptr;
    bool hit = false;
    if (text.contains(QLatin1String("TC")) || text.contains(QLatin1String("CONT"))
        || text.contains(QLatin1String("DIOD"))) {
        hit = findFunInfo(catalogue, parts.first(), QString(), 0, found, false, scale);
    } else if (text.contains(QLatin1String("TEMP"))) {
        if (parts.size() != 2)
            return false;
        hit = findFunInfo(catalogue, parts.at(0), parts.at(1), 0, found, false, scale);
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
        hit = findFunInfo(catalogue, name, sub, value, found, true, scale);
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
    if (!findFunInfo(catalogue, cur->scpiName, cur->scpiSub, value, found, true, scaleState())
        || found == cur)
        return;
    const bool unitChanged = found->prefix != cur->prefix || found->unit != cur->unit;
    post([this, found, unitChanged] {
        emit rangeUpdated(found);
        if (unitChanged)
            emit unitUpdate();
    });
    current = found;
}

void Zerlin::applyTempUnit(const QString &letter)
{
    keep(&StateCache::tempUnit, letter);
    // The descriptor's unit is read by the window as it shows readings: it changes on the GUI
    // thread, where the window learns of the new unit.
    FunInfo *cur = current.load();
    post([this, cur, letter] {
        if (cur) {
            if (cur->scpiName == QLatin1String("TEMP") || cur->scpiName == QLatin1String("TC"))
                cur->unit = temperatureSymbol(letter);
            else
                cur->unit.clear();
        }
        emit tempUnitUpdated(letter);
    });
}
// ---------------------------------------------------------------------------------------
// Readings

double Zerlin::toDoubleLogged(const QByteArray &bytes)
{
    return ReadingParser::toDoubleLogged(bytes);
}

int Zerlin::readingDigits(const FunInfo *fi)
{
    return ReadingParser::readingDigits(fi);
}

QString Zerlin::formatReading(const QByteArray &text, int digits) const
{
    return ReadingParser::formatReading(text, digits, current.load());
}

void Zerlin::parseReading(const QByteArray &reply)
{
    FunInfo *cur = current.load();
    if (!cur)
        return;
    const int rate = sampleRateMs;
    if (rate != 0) {
        // The timer's tick, or (while the GUI thread is too busy for its timer to tick) about
        // one interval and a half since the last reading let through.
        const bool ticked = sampleDue.exchange(false);
        if (!ticked && !(sinceSample.isValid() && sinceSample.elapsed() >= rate + rate / 2))
            return;
    }
    sinceSample.start();
    // The receiver owns the record; with nobody listening it would only leak.
    if (!isSignalConnected(QMetaMethod::fromSignal(&Dmm::display)))
        return;

    // Taken as the reply arrives, not when the window gets to the reading.
    const QDateTime arrived = QDateTime::currentDateTime();
    ReadingParser::Reading r;
    StateCache now;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        ReadingParser::UnitSteps steps{state.freqExponent, state.perExponent};
        r = ReadingParser::parse(reply, cur, steps);
        state.freqExponent = steps.freqExponent;
        state.perExponent = steps.perExponent;
        now = state;
    }
    const int nul = reply.indexOf('\0');
    auto *data = new DmmData(nul < 0 ? reply : reply.left(nul), cur);
    data->setValue(r.value);
    data->setText(r.text);
    data->setUnit(r.unit);
    data->setOverload(r.overload);
    data->setInputOverload(r.inputOverload);
    qCDebug(lcDriver) << r.value;
    data->setTime(arrived);
    data->mathOn = now.scaleState;
    data->mathFunction = now.scaleFunction;
    data->tempUnit = now.tempUnit;
    // The window's data sets take the reading as a child: it must belong to their thread.
    data->moveToThread(thread());
    outbox->pushReading(data);
    if (QThread::currentThread() == thread())
        outbox->drainAll();
}
