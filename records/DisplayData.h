#pragma once

#include <QList>
#include <QObject>
#include <QString>

class DmmData;

// One data set: the recorded readings of one function and unit scale, in arrival order.
// Owns its readings.
class DisplayData : public QObject
{
    Q_OBJECT
public:
    explicit DisplayData(const QString &name);
    ~DisplayData() override;

    QString name() const { return setName; }
    const QList<DmmData *> &readings() const { return list; }
    int size() const { return list.size(); }
    const DmmData &at(int i) const { return *list.at(i); }

    // Takes ownership of the reading.
    void append(DmmData *data);
    // Destroys every reading.
    void clearReadings();

private:
    QString setName;
    QList<DmmData *> list;
};
