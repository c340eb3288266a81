#pragma once

#include <QObject>
#include <QPointer>

class QAbstractItemView;

// Whether a record table should keep showing its newest row: it does while its view is
// scrolled to the bottom, and stops as soon as the user scrolls up to read older rows, until
// the user scrolls back down.
class TableFollow : public QObject
{
    Q_OBJECT
public:
    explicit TableFollow(QAbstractItemView *view, QObject *parent = nullptr);

    bool isFollowing() const { return following; }
    // Shows the newest row if the view follows it.
    void scrollIfFollowing();
    // Shows the newest row and follows it again (a new data set, say).
    void follow();

private:
    QPointer<QAbstractItemView> view;
    bool following = true;
};
