#pragma once

#include "AllRecord.h"

#include <QAbstractTableModel>
#include <QSet>
#include <deque>

// The All table: a text record of every recorded reading, in arrival order. Owns its records.
class DMMModelAll : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DMMModelAll(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Takes ownership of the record.
    void append(AllRecord *record);
    void append(AllRecord record);
    void clearAll();
    const AllRecord &record(int row) const { return rows.at(size_t(row)); }

private:
    // Records are kept by value in blocks, and the few distinct function, range and unit
    // texts are shared between records, so a row costs little more than its value text.
    std::deque<AllRecord> rows;
    QSet<QString> sharedTexts;
};
