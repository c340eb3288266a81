/*
 * Serves table cells straight from the shown data set, while `rows` records how many of its rows
 * the views have been told about. show() and clear() change the set and that count together;
 * grow() lets the count catch up with a set that has become longer. Cells are answered only for
 * announced rows.
 */
#include "DMMModel.h"

#include "DisplayData.h"
#include "DmmData.h"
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
    // `set` is a QPointer and turns null when the data set is destroyed, which makes the table
    // read as empty.
    return parent.isValid() || !set ? 0 : rows;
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
    // The rowCount() test comes first because it also proves that `set` is not null. The test
    // against the set's own size covers a set that has become shorter than the announced rows.
    if (!index.isValid() || index.row() >= rowCount() || index.row() >= set->size()
        || index.column() >= RecordFormat::columnCount)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    const int row = index.row();
    switch (index.column()) {
    case 0:
        return row + 1;
    case 1:
        return set->timeText(row, RecordFormat::timeFormat());
    case 2:
        return set->kind(row).functionText;
    case 3:
        return set->text(row);
    case 4:
        return set->kind(row).unitText;
    case 5:
        return set->kind(row).rangeCell;
    }
    return QVariant();
}

QVariant DMMModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return RecordFormat::headerText(staticMetaObject.className(), section, orientation, role);
}

void DMMModel::show(const DisplayData *shown)
{
    beginResetModel();
    set = shown;
    rows = shown ? shown->size() : 0;
    endResetModel();
}

void DMMModel::grow()
{
    if (!set || set->size() <= rows)
        return;
    // The last row is inclusive: with 10 rows announced and 13 in the set, rows 10 to 12 are
    // inserted.
    beginInsertRows(QModelIndex(), rows, set->size() - 1);
    rows = set->size();
    endInsertRows();
}

void DMMModel::clear()
{
    if (rowCount() > 0) {
        beginRemoveRows(QModelIndex(), 0, rows - 1);
        // Count and set change between the begin and end calls, so a view that asks when the
        // removal ends finds no rows.
        rows = 0;
        set = nullptr;
        endRemoveRows();
    }
    set = nullptr;
    rows = 0;
}
