/*
 * Collects requests to scroll two tables and carries them out together when a single-shot timer
 * fires. follow only sets flags; scroll then asks the TableFollow of each flagged table, which
 * moves its view only while that is being followed.
 */
#include "TableFollower.h"

#include <QAbstractItemView>

TableFollower::TableFollower(QAbstractItemView *live, QAbstractItemView *all, QObject *parent)
    : QObject(parent)
    , liveFollow(live)
    , allFollow(all)
    , timer(this)
{
    timer.setObjectName(QStringLiteral("scrollTimer"));
    timer.setSingleShot(true);
    timer.setInterval(delayMs);
    connect(&timer, &QTimer::timeout, this, &TableFollower::scroll);
}

void TableFollower::follow(bool live, bool all)
{
    liveDue = liveDue || live;
    allDue = allDue || all;
    // Not restarted while running, so a steady stream of rows cannot put the scrolling off.
    if (!timer.isActive())
        timer.start();
}

void TableFollower::scroll()
{
    if (liveDue)
        liveFollow.scrollIfFollowing();
    if (allDue)
        allFollow.scrollIfFollowing();
    liveDue = allDue = false;
}

void TableFollower::followLiveAgain()
{
    liveFollow.follow();
}
