#include "SerialDev.h"

#include "VisaBackend.h"

#include <QElapsedTimer>

Q_LOGGING_CATEGORY(lcLink, "zerlin.link")

namespace {
// One reply per read; a reply that does not fit is dropped rather than split.
constexpr ViUInt32 readCount = 255;
} // namespace

SerialDev::SerialDev(QObject *parent)
    : QObject(parent)
{
}

SerialDev::~SerialDev()
{
    // Only the base close can run here; it closes the instrument session first, then the
    // resource manager it came from.
    SerialDev::close();
    if (resourceManager) {
        viClose(resourceManager);
        resourceManager = 0;
    }
}

bool SerialDev::establish()
{
    return true;
}

bool SerialDev::open()
{
    if (openFlag)
        return false;
    if (!established && !establish())
        return false;
    established = false;
    openFlag = true;
    replyOverdue = false;
    emit opened();
    return true;
}

bool SerialDev::renewResourceManager()
{
    if (resourceManager) {
        viClose(resourceManager);
        resourceManager = 0;
    }
    if (viOpenDefaultRM(&resourceManager) < VI_SUCCESS) {
        resourceManager = 0;
        return false;
    }
    return true;
}

void SerialDev::setErrorString(const QString &text)
{
    lastError = text;
    if (!text.isEmpty())
        qCWarning(lcLink).noquote() << text;
}

bool SerialDev::openSession(const QString &resource)
{
    lastError.clear();
    if (!renewResourceManager())
        return false;
    const QByteArray name = resource.toLatin1();
    const ViStatus status
        = viOpen(resourceManager, name.constData(), VI_NULL, openTimeoutMs, &session);
    if (status < VI_SUCCESS) {
        setErrorString(tr("Cannot open %1 (%2).")
                           .arg(resource, QString::fromStdString(zvisa::statusName(status))));
        session = 0;
        viClose(resourceManager);
        resourceManager = 0;
        return false;
    }
    return true;
}

void SerialDev::setIoTimeout(int ms)
{
    timeoutMs = qMax(0, ms);
    if (session)
        viSetAttribute(session, VI_ATTR_TMO_VALUE, ViAttrState(timeoutMs.load()));
}

void SerialDev::close()
{
    if (!openFlag) {
        // A session established but never opened is given back too.
        if (established && session)
            viClose(session);
        if (established)
            session = 0;
        established = false;
        return;
    }
    if (session)
        viClose(session);
    session = 0;
    openFlag = false;
    emit closed();
}

void SerialDev::abortTransfer()
{
    if (session)
        viTerminate(session, VI_NULL, VI_NULL);
}

int SerialDev::write(QByteArray data)
{
    if (!session)
        return -1;
    if (replyOverdue || byteStream) {
        // The meter drops the reply it still owes (and any command it has not worked
        // through), so the reply read after this write is the answer to this command. On a
        // byte stream only what has arrived can be dropped: a reply later still is taken for
        // the answer to this command, but the one after it is dropped before the next.
        const ViStatus cleared = viClear(session);
        if (replyOverdue)
            qCDebug(lcLink) << "device clear after an overdue reply:"
                            << zvisa::statusName(cleared).c_str();
        replyOverdue = false;
        if (cleared == VI_ERROR_CONN_LOST) {
            lost = true;
            return -1;
        }
    }
    ViUInt32 written = 0;
    const ViStatus status = viWrite(session, reinterpret_cast<ViConstBuf>(data.constData()),
                                    ViUInt32(data.size()), &written);
    lost = status == VI_ERROR_CONN_LOST;
    if (status < VI_SUCCESS)
        return -1;
    return int(written);
}

bool SerialDev::readData()
{
    if (!session)
        return false;
    QElapsedTimer clock;
    clock.start();
    ViByte buffer[readCount + 1];
    ViUInt32 got = 0;
    const ViStatus status = viRead(session, buffer, readCount, &got);
    lost = status == VI_ERROR_CONN_LOST;
    if (status == VI_ERROR_TMO)
        replyOverdue = true;
    if (status == VI_SUCCESS_MAX_CNT)
        discardRestOfMessage(clock);
    if (status != VI_SUCCESS || got == 0)
        return false;
    readBuffer = QByteArray(reinterpret_cast<const char *>(buffer), int(got));
    emit read(readBuffer);
    return true;
}

void SerialDev::discardRestOfMessage(const QElapsedTimer &clock)
{
    // Without this the tail of an oversized reply would come back as the answer to the next
    // command. The drop shares the I/O time-out with the read that found the reply too long,
    // so that readData as a whole never waits longer than one time-out.
    ViStatus status = VI_SUCCESS_MAX_CNT;
    while (status == VI_SUCCESS_MAX_CNT) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        viSetAttribute(session, VI_ATTR_TMO_VALUE, ViAttrState(left));
        ViByte scrap[readCount + 1];
        ViUInt32 got = 0;
        status = viRead(session, scrap, readCount, &got);
    }
    viSetAttribute(session, VI_ATTR_TMO_VALUE, ViAttrState(timeoutMs.load()));
    // Out of time before the reply ended: its tail is still to come.
    if (status == VI_SUCCESS_MAX_CNT || status == VI_ERROR_TMO)
        replyOverdue = true;
}
