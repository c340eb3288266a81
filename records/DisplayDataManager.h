#pragma once

#include "DisplayData.h"

#include "Dmm.h" // declares the const DmmData * meta-type that dmmDataAdd carries

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

class DmmData;

// Owns the data sets, keeps one of them active (the one the Live table and the chart show)
// and announces every change, synchronously and in order.
class DisplayDataManager : public QObject
{
    Q_OBJECT
public:
    explicit DisplayDataManager(QObject *parent = nullptr);
    ~DisplayDataManager() override;

    // The set of that name, made active; null (active set unchanged) when there is none.
    DisplayData *findDisplayData(const QString &name);
    // The set of that name, created when missing; always the active set afterwards.
    DisplayData *getOrCreate(const QString &name);
    // Copies the reading into the active set (the caller keeps the reading); ignored without
    // an active set. Returns whether it was added.
    bool addReading(const DmmData *data);
    // Removes and destroys the set of that name and its readings.
    void removeDisplayData(const QString &name);

    DisplayData *activeDisplayData() const { return active; }
    const QList<DisplayData *> &displayDataList() const { return sets; }
    int displayDataCount() const { return sets.size(); }

signals:
    void dmmDataAdd(const DmmData *data);
    void displayDataCreated(const DisplayData *data);
    void displayDataRemoved(const DisplayData *data);
    void activeDisplayDataChanged(DisplayData *activedData);

private:
    DisplayData *active = nullptr;
    QList<DisplayData *> sets;
};

Q_DECLARE_METATYPE(const DisplayData *)
