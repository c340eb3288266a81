#include "TableFollower.h"

#include <QAbstractItemView>

TableFollower::TableFollower(QAbstractItemView *live, QAbstractItemView *all, QObject *parent)
    : QObject(parent)
    , liveView(live)
    , allView(all)
{
    timer.setSingleShot(true);
    timer.setInterval(delayMs);
    connect(&timer, &QTimer::timeout, this, &TableFollower::scroll);
}

void TableFollower::follow(bool live, bool all)
{
    liveDue = liveDue || live;
    allDue = allDue || all;
    if (!timer.isActive())
        timer.start();
}

void TableFollower::scroll()
{
    if (liveDue)
        liveView->scrollToBottom();
    if (allDue)
        allView->scrollToBottom();
    liveDue = allDue = false;
}
