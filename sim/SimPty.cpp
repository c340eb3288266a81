/*
 * Connects the meter to a pseudo-terminal without blocking the event loop. Bytes from a client
 * pass from the master descriptor through readMaster into a SimSession; replies come back by
 * signal into the pending buffer, which flushPending drains as fast as the terminal takes them.
 * openPty and closePty set up and tear down descriptors, notifiers and session as one unit. That
 * lets a requested link drop swap in a new terminal while the symbolic link keeps its name.
 */
#include "SimPty.h"

#include "SimMeter.h"
#include "SimSession.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

SimPty::SimPty(SimMeter *m, QObject *parent)
    : QObject(parent)
    , meter(m)
{
}

SimPty::~SimPty()
{
    close();
}

bool SimPty::open(const QString &link, QString *error)
{
    linkName = link;
    if (!openPty(error))
        return false;
    // Clearing the name after a failure keeps a later close() from touching a link that this
    // object did not make.
    if (!linkName.isEmpty() && !makeLink(error)) {
        closePty();
        linkName.clear();
        return false;
    }
    return true;
}

void SimPty::close()
{
    closePty();
    if (!linkName.isEmpty()) {
        // Remove the link only while it still points to a terminal of ours.
        const QFileInfo info(linkName);
        if (info.isSymLink() && info.symLinkTarget().startsWith(QLatin1String("/dev/pts/")))
            QFile::remove(linkName);
        linkName.clear();
    }
}

bool SimPty::openPty(QString *error)
{
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    // The message is built before closePty(), whose system calls could overwrite errno. closePty()
    // copes with any half-built state, because unset descriptors are -1 and unset pointers are
    // null.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        *error = QStringLiteral("pseudo-terminal: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        closePty();
        return false;
    }
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0) {
        *error = QStringLiteral("pseudo-terminal: no slave name");
        closePty();
        return false;
    }
    slaveName = QString::fromLocal8Bit(name);
    // Keep one slave descriptor open: the line settings stay raw and the master does not see
    // a hang-up each time a client closes the port.
    slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) {
        *error
            = QStringLiteral("%1: %2").arg(slaveName, QString::fromLocal8Bit(std::strerror(errno)));
        closePty();
        return false;
    }
    termios tio;
    // Raw mode switches off echo, line editing and newline translation, so bytes pass unchanged
    // both ways.
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);

    meter->linkReset();
    session = new SimSession(meter, this);
    connect(session, &SimSession::reply, this, &SimPty::writeMaster);
    // Queued, so the teardown runs from the event loop and not inside the session's own signal,
    // with session and notifier code still on the stack.
    connect(
        session, &SimSession::dropRequested, this,
        [this]() {
            // Dropping the serial link: this terminal goes away, a new one takes the link's name.
            QString err;
            closePty();
            if (openPty(&err) && !linkName.isEmpty())
                makeLink(&err);
        },
        Qt::QueuedConnection);
    readNotifier = new QSocketNotifier(master, QSocketNotifier::Read, this);
    connect(readNotifier, &QSocketNotifier::activated, this, &SimPty::readMaster);
    // A terminal is writable nearly all the time, so this notifier would fire without pause. It
    // stays off until flushPending() has bytes left over.
    writeNotifier = new QSocketNotifier(master, QSocketNotifier::Write, this);
    writeNotifier->setEnabled(false);
    connect(writeNotifier, &QSocketNotifier::activated, this, &SimPty::flushPending);
    return true;
}

void SimPty::closePty()
{
    // The notifiers go before the descriptors are closed, so that none is left watching a closed
    // or reused descriptor number.
    delete readNotifier;
    readNotifier = nullptr;
    delete writeNotifier;
    writeNotifier = nullptr;
    if (session) {
        // Disconnecting first keeps late replies of the old session out of the next terminal;
        // deleteLater() allows for the session still being on the call stack.
        session->disconnect(this);
        session->deleteLater();
        session = nullptr;
    }
    if (slave >= 0)
        ::close(slave);
    if (master >= 0)
        ::close(master);
    slave = master = -1;
    // Unsent replies belong to the old terminal and must not appear on its successor.
    pending.clear();
    slaveName.clear();
}

bool SimPty::makeLink(QString *error)
{
    const QByteArray target = QFile::encodeName(slaveName);
    const QByteArray path = QFile::encodeName(linkName);
    struct stat sb;
    // lstat() examines the link itself, so a link whose target is gone still counts as a link and
    // is replaced.
    if (::lstat(path.constData(), &sb) == 0 && !S_ISLNK(sb.st_mode)) {
        *error = QStringLiteral("%1 exists and is not a symbolic link").arg(linkName);
        return false;
    }
    // Build the new link beside the old one and rename it over, so the name never dangles.
    const QByteArray tmp = path + ".tmp" + QByteArray::number(qint64(::getpid()));
    ::unlink(tmp.constData());
    // The temporary name lies in the same directory, as rename() cannot cross file systems: for
    // link /tmp/meter and process 1234 it is /tmp/meter.tmp1234.
    if (::symlink(target.constData(), tmp.constData()) != 0
        || ::rename(tmp.constData(), path.constData()) != 0) {
        *error
            = QStringLiteral("%1: %2").arg(linkName, QString::fromLocal8Bit(std::strerror(errno)));
        ::unlink(tmp.constData());
        return false;
    }
    return true;
}

void SimPty::readMaster()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) {
            session->feed(QByteArray(buf, int(n)));
            if (master < 0)
                return; // the feed dropped the link
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return; // EAGAIN, or EIO while no client has the port open
    }
}

void SimPty::writeMaster(const QByteArray &bytes)
{
    // New bytes queue behind those still waiting, which keeps replies in order.
    pending.append(bytes);
    flushPending();
}

void SimPty::flushPending()
{
    while (!pending.isEmpty() && master >= 0) {
        const ssize_t n = ::write(master, pending.constData(), size_t(pending.size()));
        if (n > 0) {
            // A write may be partial: if 60 of 100 bytes are taken, 40 stay at the front for the
            // next round.
            pending.remove(0, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    // Null once closePty() has run.
    if (writeNotifier)
        writeNotifier->setEnabled(!pending.isEmpty());
}
