#include "Zerlin.h"

#include "CommandSet.h"
#include "DmmData.h"
#include "MeterSettings.h"
#include "ReadThread.h"
#include "ReadingParser.h"
#include "ReadingQueue.h"
#include "SerialDev.h"
#include "TimeFormats.h"
#include "VISAUSB.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QThread>
#include <QTimerEvent>

#include <climits>
#include <mutex>

Q_LOGGING_CATEGORY(lcDriver, "zerlin.driver")

namespace {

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
    // The receiver owns each reading; one that nobody receives any more goes.
    outbox = new ReadingQueue(
        [this](DmmData *d) {
            if (isSignalConnected(QMetaMethod::fromSignal(&Dmm::display)))
                emit display(d);
            else
                delete d;
        },
        this);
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
    // All three before the worker starts: it decodes the first reply itself and queues the
    // function's setting queries at once, which must come after these. Should the worker not
    // start, the next open discards them.
    queryConf();
    queryScaleState();
    queryScaleFunction();

    readThread = new ReadThread(this);
    connect(readThread, &QThread::finished, this, &Zerlin::slotReadThreadFinished);
    readThread->start();
    if (readThread->isRunning() || readThread->isFinished())
        return true;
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
    if (traffic.isListening())
        traffic.read(data, queue.isHandled());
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
                                << QTime::currentTime().toString(TimeFormats::clockMs()) << text;
    SerialDev *t = transport;
    if (!t)
        return false;
    const QByteArray bytes = text.toLatin1();
    const bool written = t->write(bytes) != -1;
    traffic.wrote(bytes, written);
    return written;
}

bool Zerlin::queryRange(const FunInfo *fi)
{
    CmdItem item{CommandSet::rangeQuery(fi), true};
    return !item.text.isEmpty() && sendCmdDirect(&item);
}

bool Zerlin::queryPanel(const QString &text)
{
    CmdItem item{text, true};
    if (text.isEmpty() || !sendCmdDirect(&item))
        return false;
    // Decoding happens later on this thread (inside readData), so the count is this command's.
    panelSeq = queue.pending().seq;
    return true;
}

// ---------------------------------------------------------------------------------------
// Command set

void Zerlin::setFunction(const FunInfo *fi, bool clearList)
{
    if (!fi)
        return;
    if (clearList)
        clearQueue();
    command(CommandSet::function(fi));
}

void Zerlin::queryFunctionSettings(const FunInfo *fi)
{
    for (const QString &text : CommandSet::functionSettingQueries(fi))
        question(text);
}

// ---------------------------------------------------------------------------------------
// Reply decoding

void Zerlin::decodeFrame(QByteArray received)
{
    decodeReply(received);
}

void Zerlin::decodeReply(const QByteArray &received)
{
    const QByteArray reply = ReadingParser::trimEnd(received);
    const CommandQueue::Pending pending = queue.pending();
    if (!pending.present || pending.text.isEmpty())
        return;
    const QString &cmd = pending.text;

    qCDebug(lcDriver).noquote() << "Zerlin::decodeFrame"
                                << QTime::currentTime().toString(TimeFormats::clockMs())
                                << cmd.trimmed() << received;

    auto starts = [&cmd](const char *s) { return cmd.startsWith(QLatin1String(s)); };
    auto has = [&cmd](const char *s) { return cmd.contains(QLatin1String(s)); };

    FunInfo *cur = current.load();
    const MeterSettings::Row *setting = nullptr;
    CommandSet::MathResult result{};
    if (starts("READ?") && cur) {
        parseReading(reply);
    } else if (ReadingParser::trimEnd(cmd.toLatin1()).endsWith("RANG?")) {
        parseRangeReply(reply);
    } else if (pending.seq == panelSeq && starts("CONF?")) {
        parsePanelConf(reply);
    } else if (pending.seq == panelSeq && has("RANG:AUTO?")) {
        parsePanelRangeAuto(reply);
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
        const int rate = rateCode(QString::fromLatin1(reply));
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
    } else if (CommandSet::asksMathResult(cmd, result)) {
        applyMathResult(result, reply);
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

void Zerlin::applyMathResult(CommandSet::MathResult r, const QByteArray &reply)
{
    using R = CommandSet::MathResult;
    const double v = toDoubleLogged(reply);
    // Counts are whole and never negative; a hostile 1e300 must not overflow the conversion.
    const int count = v >= double(INT_MAX) ? INT_MAX : v <= 0 ? 0 : int(v);
    if (r == R::LimitFailures) {
        keep(&StateCache::limitFailures, count);
        post([this, count] { emit limitFailuresUpdate(count); });
        return;
    }
    // Only the decoder writes the cache, so reading the values back and storing them whole
    // loses nothing.
    MeterStatistics st = cached(&StateCache::statistics);
    switch (r) {
    case R::Count:
        st.count = count;
        break;
    case R::Average:
        st.average = v;
        break;
    case R::Minimum:
        st.minimum = v;
        break;
    case R::Maximum:
        st.maximum = v;
        break;
    case R::Deviation:
        st.deviation = v;
        break;
    case R::LimitFailures:
        break;
    }
    keep(&StateCache::statistics, st);
    post([this] { emit statisticsValuesUpdate(); });
}

bool Zerlin::parseConf(const QByteArray &reply)
{
    FunInfo *found = nullptr;
    if (!findConfFunction(catalogue, reply, found, scaleState()))
        return false;
    current = found;
    return true;
}

void Zerlin::parsePanelConf(const QByteArray &reply)
{
    // Before the connection's own "CONF?" exchange is over, that exchange announces.
    FunInfo *cur = current.load();
    FunInfo *found = nullptr;
    if (!cur || !confSynced || !findConfFunction(catalogue, reply, found, scaleState())
        || found == cur)
        return;
    if (sameFunction(found, cur)) {
        moveRange(cur, found);
        return;
    }
    // Another function, chosen on the meter: announced as when the user chooses one, and its
    // settings asked for so that the keys show them.
    current = found;
    queryFunctionSettings(found);
    queryScaleState();
    post([this, found] { emit funUpdated(found); });
    qCDebug(lcDriver).noquote() << "decodeFrame-CONF? (panel): " << reply;
}

void Zerlin::parsePanelRangeAuto(const QByteArray &reply)
{
    const bool on = MeterSettings::read(MeterSettings::Kind::Flag, reply).flag;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (state.rangeAuto == on)
            return;
        state.rangeAuto = on;
    }
    const FunInfo *fi = current.load();
    post([this, fi, on] { emit rangeAutoUpdate(fi, on); });
}

void Zerlin::moveRange(FunInfo *cur, FunInfo *found)
{
    const bool unitChanged = found->prefix != cur->prefix || found->unit != cur->unit;
    post([this, found, unitChanged] {
        emit rangeUpdated(found);
        if (unitChanged)
            emit unitUpdate();
    });
    current = found;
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
    moveRange(cur, found);
}

void Zerlin::applyTempUnit(const QString &letter)
{
    keep(&StateCache::tempUnit, letter);
    // The descriptor's unit is read by the window as it shows readings: it changes on the GUI
    // thread, where the window learns of the new unit.
    FunInfo *cur = current.load();
    post([this, cur, letter] {
        if (cur) {
            if (isTemperature(cur))
                cur->unit = temperatureSymbol(letter);
            else
                cur->unit.clear();
        }
        emit tempUnitUpdated(letter);
    });
}
// ---------------------------------------------------------------------------------------
// Readings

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
    QElapsedTimer steady;
    steady.start();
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
    data->setArrivalMs(steady.msecsSinceReference());
    data->mathOn = now.scaleState;
    data->mathFunction = now.scaleFunction;
    data->relative = now.relState;
    data->tempUnit = now.tempUnit;
    // The window's data sets take the reading as a child: it must belong to their thread.
    data->moveToThread(thread());
    outbox->pushReading(data);
    if (QThread::currentThread() == thread())
        outbox->drainAll();
}
