#include "DMMModelAll.h"

#include "RecordFormat.h"

DMMModelAll::DMMModelAll(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int DMMModelAll::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

int DMMModelAll::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : RecordFormat::columnCount;
}

QVariant DMMModelAll::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()
        || index.column() >= RecordFormat::columnCount)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    const AllRecord &r = rows.at(size_t(index.row()));
    switch (index.column()) {
    case 0:
        return index.row() + 1;
    case 1:
        return r.time.toString(RecordFormat::timeFormat());
    case 2:
        return r.function;
    case 3:
        return r.value;
    case 4:
        return r.unit;
    case 5:
        return r.range;
    }
    return QVariant();
}

QVariant DMMModelAll::headerData(int section, Qt::Orientation orientation, int role) const
{
    return RecordFormat::headerText(staticMetaObject.className(), section, orientation, role);
}

void DMMModelAll::append(AllRecord *record)
{
    if (!record)
        return;
    append(std::move(*record));
    delete record;
}

void DMMModelAll::append(AllRecord record)
{
    for (QString *text : {&record.function, &record.range, &record.unit}) {
        const auto it = sharedTexts.constFind(*text);
        if (it != sharedTexts.constEnd())
            *text = *it;
        else
            sharedTexts.insert(*text);
    }
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    rows.push_back(std::move(record));
    endInsertRows();
}

void DMMModelAll::clearAll()
{
    if (rows.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
    std::deque<AllRecord>().swap(rows);
    endRemoveRows();
}
