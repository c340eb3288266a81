/*
 * Joins link supervision, reconnecting and the reading log, and reports on them in two status bar
 * labels. Each reading passes through readingArrived, which tells the reconnect logic and the
 * health monitor before it writes to the table and the log. Options enter through apply and leave
 * through store. One label shows the state of the link, refreshed on signals and when the link
 * opens or closes; the other shows the state of the log.
 */
#include "UnattendedLogging.h"

#include "AllRecord.h"
#include "ContinuousLog.h"
#include "DMMModelAll.h"
#include "DmmData.h"
#include "LinkHealth.h"
#include "LinkReconnect.h"
#include "Messages.h"
#include "MeterConnection.h"
#include "OptionsFile.h"
#include "Zerlin.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>

// The window of `lcd` becomes the parent of this object and of later warnings, so `lcd` must
// already sit in its final window.
UnattendedLogging::UnattendedLogging(Zerlin &driver, DMMModelAll &allModel,
                                     MeterConnection &connection, QStatusBar *statusBar,
                                     QWidget *lcd)
    : QObject(lcd->window())
    , health(new LinkHealth(this))
    , readingLog(new ContinuousLog(this))
    , driver(driver)
    , allModel(allModel)
    , reconnect(*connection.reconnect)
    , window(lcd->window())
    , linkState(new QLabel(window))
    , logState(new QLabel(window))
{
    linkState->setObjectName(QStringLiteral("lblLinkState"));
    logState->setObjectName(QStringLiteral("lblLogState"));
    statusBar->addWidget(linkState, 1);
    statusBar->addPermanentWidget(logState);

    connect(health, &LinkHealth::statusChanged, this, &UnattendedLogging::showLinkState);
    // The stale mark: one call, which any LCD styling keeps.
    connect(health, &LinkHealth::silentChanged, lcd,
            [lcd](bool silent) { lcd->setEnabled(!silent); });
    connect(&connection, &MeterConnection::chosen, this, &UnattendedLogging::forget);
    connect(&connection, &MeterConnection::lost, this, &UnattendedLogging::linkLost);
    connect(&reconnect, &LinkReconnect::retryScheduled, this, &UnattendedLogging::showLinkState);
    connect(&reconnect, &LinkReconnect::retryStopped, this, &UnattendedLogging::showLinkState);
    connect(&reconnect, &LinkReconnect::reconnected, this, [this] {
        readingLog->appendEvent(QDateTime::currentDateTime(), QStringLiteral("reconnected"));
    });
    connect(readingLog, &ContinuousLog::failed, this, &UnattendedLogging::showLogFailure);
}

void UnattendedLogging::apply(const StoredOptions &o)
{
    health->setPollPeriod(o.sampleRate);
    reconnect.setEnabled(o.reconnect);
    driver.setCloseOnLinkLoss(o.reconnect);
    // The log is reopened only when its options changed or when it should be open and is not, so
    // changing another option does not interrupt a running log. The last case makes each apply try
    // again after a failed open.
    const bool reopenLog = o.logReadings != logReadings || o.logFile != file
                           || (o.logReadings && !readingLog->isOpen());
    logReadings = o.logReadings;
    file = o.logFile;
    if (!reopenLog)
        return;
    readingLog->close();
    // If opening fails, neither branch touches the label, so a text set by showLogFailure stays
    // visible.
    if (logReadings && readingLog->open(file))
        logState->setText(QCoreApplication::translate("Widget", "Logging to %1").arg(file));
    else if (!logReadings)
        logState->clear();
}

// Writes only these three fields; the sample rate that apply also reads is left as the caller has
// it.
void UnattendedLogging::store(StoredOptions *o) const
{
    o->reconnect = reconnect.isEnabled();
    o->logReadings = logReadings;
    o->logFile = file;
}

void UnattendedLogging::linkOpened()
{
    // Must come first, because showLinkState reads the status text from `health`.
    health->linkOpened();
    showLinkState();
}

void UnattendedLogging::linkClosed()
{
    health->linkClosed();
    showLinkState();
}

void UnattendedLogging::forget()
{
    health->forget();
}

void UnattendedLogging::linkLost()
{
    // Only a lost connection is logged as an event; linkClosed leaves no mark in the log.
    readingLog->appendEvent(QDateTime::currentDateTime(), QStringLiteral("lost"));
}

void UnattendedLogging::readingArrived(const DmmData &data)
{
    reconnect.readingArrived();
    const qint64 gap = health->readingArrived(data.time(), data.arrivalMs());
    // A gap is about the link, so it is marked also while recording is paused.
    if (gap > 0) {
        // The gap is written before the reading that ended it, so table and log stay in order of
        // time.
        allModel.append(AllRecord::gap(data.time(), gap));
        readingLog->appendGap(data.time(), gap);
    }
    // Only what reaches the All table is logged; a paused reading reaches nothing.
    if (readingLog->isOpen() && !driver.isPaused())
        readingLog->appendReading(data, AllRecord::fromReading(data, driver), driver.relState());
}

void UnattendedLogging::showLinkState()
{
    // While a retry is under way its text takes precedence over that of the health monitor.
    linkState->setText(reconnect.isRetrying() ? reconnect.statusText() : health->statusText());
}

void UnattendedLogging::showLogFailure(const QString &message)
{
    logState->setText(QCoreApplication::translate("Widget", "Log not written"));
    // The label has room for a short note only; the full reason is in the tool tip and the
    // warning.
    logState->setToolTip(message);
    Messages::warningLater(window, message);
}
