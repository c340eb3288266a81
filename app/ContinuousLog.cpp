#include "ContinuousLog.h"

#include "AllRecord.h"
#include "DmmData.h"

#include <QFile>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A CSV field: quoted when it holds a separator, a quote or a line break.
QByteArray field(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n')
        || bytes.contains('\r')) {
        bytes.replace('"', "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

QByteArray isoTime(const QDateTime &t)
{
    // With the offset from UTC, so that a night across a clock change stays in order.
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs).toLatin1();
}

// The length of the file up to and including its last line feed: what is after it is a line
// torn by a full disk or a crash. -1 when the file cannot be read.
off_t wholeLinesLength(int fd, off_t size)
{
    char buf[4096];
    off_t end = size;
    while (end > 0) {
        const off_t start = end > off_t(sizeof buf) ? end - off_t(sizeof buf) : 0;
        const ssize_t n = ::pread(fd, buf, size_t(end - start), start);
        if (n != end - start)
            return -1;
        for (ssize_t i = n - 1; i >= 0; --i) {
            if (buf[i] == '\n')
                return start + i + 1;
        }
        end = start;
    }
    return 0;
}

QByteArray join(std::initializer_list<QByteArray> fields)
{
    QByteArray line;
    bool first = true;
    for (const QByteArray &f : fields) {
        if (!first)
            line += ',';
        line += f;
        first = false;
    }
    line += '\n';
    return line;
}

} // namespace

ContinuousLog::ContinuousLog(QObject *parent)
    : QObject(parent)
{
}

ContinuousLog::~ContinuousLog()
{
    close();
}

QByteArray ContinuousLog::headerLine()
{
    return "time,kind,function,value,unit,range,overload,math\n";
}

QByteArray ContinuousLog::readingLine(const DmmData &reading, const AllRecord &record,
                                      bool relative)
{
    QString overload;
    if (reading.inputOverload())
        overload = QStringLiteral("input OL");
    else if (reading.overload())
        overload = QStringLiteral("OL");
    QStringList math;
    if (reading.mathOn)
        math << (reading.mathFunction.isEmpty() ? QStringLiteral("SCAL") : reading.mathFunction);
    if (relative)
        math << QStringLiteral("REL");
    // The number form drops the sign of zero, which a small negative reading has ("-0.00000").
    const double v = reading.value();
    const QByteArray value
        = v == 0 && std::signbit(v) ? QByteArray("-0") : QByteArray::number(v, 'g', 12);
    return join({isoTime(reading.time()), "reading", field(record.function), value,
                 field(record.unit), field(record.range), field(overload),
                 field(math.join(QLatin1Char(' ')))});
}

QByteArray ContinuousLog::eventLine(const QDateTime &at, const QString &kind, const QString &value,
                                    const QString &unit, const QString &function)
{
    return join({isoTime(at), field(kind), field(function), field(value), field(unit), QByteArray(),
                 QByteArray(), QByteArray()});
}

bool ContinuousLog::open(const QString &path)
{
    close();
    filePath = path;
    if (path.isEmpty()) {
        fail(QString());
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    // Not blocking: a named pipe with no reader would otherwise hold up the window here; it
    // is refused below with everything else that is not a regular file.
    // Read access finds a torn last line; a file the user may only append to is still taken.
    bool readable = true;
    fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0 && errno == EACCES) {
        readable = false;
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    }
    if (fd < 0) {
        fail(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        fail(tr("not a regular file"));
        return false;
    }
    // A torn last line (the disk was full, the program was killed mid-write) goes, so that
    // the next line starts on a line of its own and every line of the file is whole.
    if (st.st_size > 0 && readable) {
        const off_t whole = wholeLinesLength(fd, st.st_size);
        if (whole < 0 || (whole < st.st_size && ::ftruncate(fd, whole) != 0)) {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            fd = -1;
            fail(why);
            return false;
        }
        st.st_size = whole;
    }
    if (st.st_size == 0)
        writeLine(headerLine());
    if (fd < 0)
        return false;
    stopSync = false;
    syncThread = std::thread(&ContinuousLog::syncLoop, this, fd);
    return true;
}

void ContinuousLog::close()
{
    if (syncThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(syncMutex);
            stopSync = true;
        }
        syncWake.notify_all();
        syncThread.join();
    }
    if (fd >= 0) {
        ::fdatasync(fd);
        ::close(fd);
        fd = -1;
    }
}

void ContinuousLog::appendReading(const DmmData &reading, const AllRecord &record, bool relative)
{
    if (fd >= 0)
        writeLine(readingLine(reading, record, relative));
}

void ContinuousLog::appendGap(const QDateTime &resumed, qint64 ms)
{
    if (fd >= 0)
        writeLine(eventLine(resumed, QStringLiteral("gap"), QString::number(ms / 1000.0, 'f', 3),
                            QStringLiteral("s")));
}

void ContinuousLog::appendEvent(const QDateTime &at, const QString &kind, const QString &value,
                                const QString &unit, const QString &function)
{
    if (fd >= 0)
        writeLine(eventLine(at, kind, value, unit, function));
}

void ContinuousLog::writeLine(const QByteArray &line)
{
    // Where the line starts: a line that cannot be written whole is cut off again there.
    const off_t lineStart = ::lseek(fd, 0, SEEK_END);
    const char *p = line.constData();
    qint64 left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const QString why = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
            if (left < line.size() && lineStart >= 0 && ::ftruncate(fd, lineStart) == 0)
                ::fdatasync(fd);
            // Stop the syncing first: it must not touch the descriptor after it is closed.
            const int failedFd = fd;
            fd = -1;
            if (syncThread.joinable()) {
                {
                    std::lock_guard<std::mutex> lock(syncMutex);
                    stopSync = true;
                }
                syncWake.notify_all();
                syncThread.join();
            }
            ::close(failedFd);
            fail(why);
            return;
        }
        p += n;
        left -= n;
    }
    dirty = true;
}

void ContinuousLog::fail(const QString &why)
{
    if (filePath.isEmpty())
        emit failed(tr("The reading log cannot be written: no file is chosen. Readings are "
                       "still recorded in the tables."));
    else
        emit failed(tr("The reading log %1 cannot be written (%2). Readings are still recorded "
                       "in the tables.")
                        .arg(filePath, why));
}

void ContinuousLog::syncLoop(int syncFd)
{
    std::unique_lock<std::mutex> lock(syncMutex);
    while (!stopSync) {
        syncWake.wait_for(lock, std::chrono::milliseconds(500));
        if (dirty.exchange(false))
            ::fdatasync(syncFd);
    }
}
