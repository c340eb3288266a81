#include "DMMModel.h"

#include "DmmData.h"
#include "FunInfo.h"
#include "RecordFormat.h"

DMMModel::DMMModel(const Zerlin *driver, QObject *parent)
    : QAbstractTableModel(parent)
{
    // Each reading carries the unit and scaling in force when it was taken; the driver's
    // current state would relabel old readings after a change of unit.
    Q_UNUSED(driver);
}

int DMMModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows.size();
}

int DMMModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : RecordFormat::columnCount;
}

QString DMMModel::unitText(const DmmData *data) const
{
    if (!data)
        return QString();
    return RecordFormat::unitText(*data);
}

QVariant DMMModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size()
        || index.column() >= RecordFormat::columnCount)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    const DmmData *d = rows.at(index.row());
    const FunInfo *fun = d->fun();
    switch (index.column()) {
    case 0:
        return index.row() + 1;
    case 1:
        return d->time().toString(RecordFormat::timeFormat());
    case 2:
        return RecordFormat::functionText(fun, d->relative);
    case 3:
        return d->text();
    case 4:
        return unitText(d);
    case 5:
        return RecordFormat::rangeCell(fun);
    }
    return QVariant();
}

QVariant DMMModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return RecordFormat::headerText(staticMetaObject.className(), section, orientation, role);
}

void DMMModel::append(const DmmData *data)
{
    if (!data)
        return;
    beginInsertRows(QModelIndex(), rows.size(), rows.size());
    rows.append(data);
    endInsertRows();
}

void DMMModel::appendReadings(const QList<DmmData *> &readings)
{
    QVector<const DmmData *> valid;
    valid.reserve(readings.size());
    for (const DmmData *d : readings) {
        if (d)
            valid.append(d);
    }
    if (valid.isEmpty())
        return;
    beginInsertRows(QModelIndex(), rows.size(), rows.size() + valid.size() - 1);
    rows += valid;
    endInsertRows();
}

void DMMModel::clear()
{
    if (rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, rows.size() - 1);
    rows.clear();
    rows.squeeze();
    endRemoveRows();
}
