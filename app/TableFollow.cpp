#include "TableFollow.h"

#include <QAbstractItemView>
#include <QScrollBar>

TableFollow::TableFollow(QAbstractItemView *view, QObject *parent)
    : QObject(parent)
    , view(view)
{
    QScrollBar *bar = view->verticalScrollBar();
    // Rows added below change the range, not the value: only a move of the view (by the user
    // or by scrolling to the end) decides whether the newest row is being watched.
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { following = value >= bar->maximum(); });
}

void TableFollow::scrollIfFollowing()
{
    if (following && view)
        view->scrollToBottom();
}

void TableFollow::follow()
{
    following = true;
    scrollIfFollowing();
}
