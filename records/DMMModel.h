#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QVector>

class DmmData;
class Zerlin;

// The Live table: the readings of the active data set, formatted when asked. Does not own
// the readings; it must be cleared before their data set is destroyed.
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

    void append(const DmmData *data);
    // Appends many rows with one insertion (refilling the table after a change of the
    // active set).
    void appendReadings(const QList<DmmData *> &readings);
    void clear();
    const DmmData *reading(int row) const { return rows.value(row); }

    // Unit text of the reading as its Unit cell shows it.
    QString unitText(const DmmData *data) const;

private:
    QVector<const DmmData *> rows;
};
