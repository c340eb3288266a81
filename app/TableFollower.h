#pragma once

#include "TableFollow.h"

#include <QObject>
#include <QTimer>

class QAbstractItemView;

// Keeps the Live and All tables at their newest rows while the user watches those (see
// TableFollow). Scrolling a table to its end lays the
// whole view out again; at hundreds of readings a second that would dominate, so both tables
// follow at most every delayMs.
class TableFollower : public QObject
{
    Q_OBJECT
public:
    static constexpr int delayMs = 50;

    TableFollower(QAbstractItemView *live, QAbstractItemView *all, QObject *parent = nullptr);

    // Rows were added to the Live table, the All table, or both.
    void follow(bool live, bool all);
    // The Live table shows a new data set: it follows its newest row again.
    void followLiveAgain();

private:
    void scroll();

    TableFollow liveFollow;
    TableFollow allFollow;
    QTimer timer;
    bool liveDue = false;
    bool allDue = false;
};
