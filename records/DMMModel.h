#pragma once

#include "DisplayData.h"

#include <QAbstractTableModel>
#include <QPointer>

class DmmData;
class Zerlin;

// The Live table: a view over one data set's readings (the active one), formatted when asked.
// Holds nothing per row; it shows the rows of the set that it has announced, so the set may
// grow ahead of it until grow() is called.
class DMMModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DMMModel(const Zerlin *driver, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Shows `set` (null: nothing) with one reset, whatever its size.
    void show(const DisplayData *set);
    // The shown set has new readings at its end: inserts their rows.
    void grow();
    // Removes every row (announced as a removal) and shows no set.
    void clear();
    const DisplayData *dataSet() const { return set; }

    // Unit text of the reading as its Unit cell shows it.
    QString unitText(const DmmData *data) const;

private:
    QPointer<const DisplayData> set;
    int rows = 0;
};
