/*
 * Waits on signal spies against one overall deadline and finds the build and source folders
 * through environment variables.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

namespace TestSupport {

bool waitForCount(QSignalSpy &spy, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (spy.count() < count) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        // Slices of at most 100 ms: the loop rechecks the count after each one, and time already
        // spent is not granted again.
        spy.wait(int(qMin<qint64>(left, 100)));
    }
    return true;
}

QString binDir()
{
    const QByteArray env = qgetenv("ZERLIN_BIN_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../bin"));
}

QString sourceDir()
{
    return QString::fromLocal8Bit(qgetenv("ZERLIN_SOURCE_DIR"));
}

} // namespace TestSupport
