/*
 * Stores a long table compactly: each row is a time stamp, a packed value and a 16-bit id, in
 * three columns that grow and are emptied together. The id points into `kinds`, which holds once
 * the texts that many rows share, along with their time spec. Both ways of appending first find or
 * add the kind and then go through appendRow(); data(), timeAt() and record() join the parts
 * again. Ids are positions in `kinds`, so a kind must not be moved or removed while rows exist.
 */
#include "DMMModelAll.h"

#include "DmmData.h"
#include "ReadingKind.h"
#include "RecordFormat.h"
#include "Zerlin.h"

#include <limits>

namespace {
Qt::TimeSpec keptSpec(const QDateTime &time)
{
    // The table shows the clock time only: a time zone is kept as its offset.
    const Qt::TimeSpec spec = time.timeSpec();
    return spec == Qt::TimeZone ? Qt::OffsetFromUTC : spec;
}

bool sameClock(Qt::TimeSpec spec, int offset, const QDateTime &time)
{
    const Qt::TimeSpec s = keptSpec(time);
    // The offset counts only for times kept with one. Local times before and after a daylight
    // saving change therefore share a kind.
    return s == spec && (s != Qt::OffsetFromUTC || time.offsetFromUtc() == offset);
}
} // namespace

DMMModelAll::DMMModelAll(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int DMMModelAll::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : stamps.size();
}

int DMMModelAll::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : RecordFormat::columnCount;
}

QDateTime DMMModelAll::timeAt(int row) const
{
    const qint64 ms = stamps.at(row);
    if (ms == ReadingKind::noTime)
        return QDateTime();
    const Kind &k = kinds.at(kindIds.at(row));
    const QDateTime clock = ReadingKind::clockTime(ms);
    // The stamp yields only date and clock time; the spec and offset that make it a definite
    // moment come from the row's kind.
    return QDateTime(clock.date(), clock.time(), k.timeSpec, k.utcOffset);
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
    const int row = index.row();
    const Kind &k = kinds.at(kindIds.at(row));
    switch (index.column()) {
    case 0:
        return row + 1;
    case 1:
        return ReadingKind::clockTime(stamps.at(row)).toString(RecordFormat::timeFormat());
    case 2:
        return k.function;
    case 3:
        return texts.unpack(values.at(row));
    case 4:
        return k.unit;
    case 5:
        return k.range;
    }
    return QVariant();
}

QVariant DMMModelAll::headerData(int section, Qt::Orientation orientation, int role) const
{
    return RecordFormat::headerText(staticMetaObject.className(), section, orientation, role);
}

int DMMModelAll::addKind(Kind kind)
{
    // Kinds are the few functions, units and scalings met; should a record ever meet more
    // than its ids can name, the last kind takes the rest rather than a wrong one.
    if (kinds.size() > std::numeric_limits<quint16>::max())
        return lastKind = kinds.size() - 1;
    kinds.append(std::move(kind));
    return lastKind = kinds.size() - 1;
}

// Finds the kind by comparing what the texts are made from, not the texts themselves, so that
// formatting is done only when a new kind is met. Every input that can change a text has to be
// part of this comparison, or rows would show another reading's unit or range.
int DMMModelAll::kindOf(const DmmData &r, const Zerlin &driver)
{
    const bool scaleOn = driver.scaleState();
    const QString scaleFunction = driver.scaleFunction();
    const QDateTime time = r.time();
    auto matches = [&](const Kind &k) {
        // The pointer and flag comparisons come before the string ones, so most mismatches are
        // settled cheaply.
        return k.fromReading && k.fun == r.fun() && k.relative == r.relative
               && k.baseUnit == r.baseUnit && k.scaleOn == scaleOn
               && sameClock(k.timeSpec, k.utcOffset, time) && k.readingUnit == r.unit()
               && k.tempUnit == r.tempUnit && k.scaleFunction == scaleFunction;
    };
    // Readings in a row usually share a kind, so the last one used is tried before the search
    // through the list.
    if (lastKind >= 0 && matches(kinds.at(lastKind)))
        return lastKind;
    for (int i = 0; i < kinds.size(); ++i) {
        if (matches(kinds.at(i)))
            return lastKind = i;
    }
    // The scaling read at the top is passed on instead of asking the driver again, so the texts
    // and the stored key describe the same state.
    const AllRecord texts = AllRecord::fromReading(r, r.tempUnit, scaleOn, scaleFunction);
    Kind k;
    k.function = texts.function;
    k.range = texts.range;
    k.unit = texts.unit;
    k.timeSpec = keptSpec(time);
    // Zero stands in for the offset of local and UTC times, which sameClock() does not compare.
    k.utcOffset = k.timeSpec == Qt::OffsetFromUTC ? time.offsetFromUtc() : 0;
    k.fromReading = true;
    k.fun = r.fun();
    k.relative = r.relative;
    k.baseUnit = r.baseUnit;
    k.readingUnit = r.unit();
    k.tempUnit = r.tempUnit;
    k.scaleOn = scaleOn;
    k.scaleFunction = scaleFunction;
    return addKind(std::move(k));
}

// A finished record brings only its texts, so these are the key here. Kinds made from readings are
// passed over even when their texts are equal.
int DMMModelAll::kindOf(const AllRecord &record)
{
    auto matches = [&](const Kind &k) {
        return !k.fromReading && sameClock(k.timeSpec, k.utcOffset, record.time)
               && k.function == record.function && k.range == record.range && k.unit == record.unit;
    };
    if (lastKind >= 0 && matches(kinds.at(lastKind)))
        return lastKind;
    for (int i = 0; i < kinds.size(); ++i) {
        if (matches(kinds.at(i)))
            return lastKind = i;
    }
    Kind k;
    k.function = record.function;
    k.range = record.range;
    k.unit = record.unit;
    k.timeSpec = keptSpec(record.time);
    k.utcOffset = k.timeSpec == Qt::OffsetFromUTC ? record.time.offsetFromUtc() : 0;
    return addKind(std::move(k));
}

void DMMModelAll::appendRow(int kind, const QDateTime &time, const QString &value)
{
    // The new row's index is the count before the append, and it is both first and last of the
    // inserted range. All three columns must receive their entry before endInsertRows(), because
    // views may read the row at once.
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    stamps.append(ReadingKind::stamp(time));
    values.append(texts.pack(value));
    kindIds.append(quint16(kind));
    endInsertRows();
}

void DMMModelAll::append(const DmmData &reading, const Zerlin &driver)
{
    appendRow(kindOf(reading, driver), reading.time(), reading.text());
}

// Takes ownership: the record is deleted once its contents are stored, so the caller must not use
// it again. Null is ignored.
void DMMModelAll::append(AllRecord *record)
{
    if (!record)
        return;
    append(*record);
    delete record;
}

void DMMModelAll::append(const AllRecord &record)
{
    appendRow(kindOf(record), record.time, record.value);
}

AllRecord DMMModelAll::record(int row) const
{
    AllRecord r;
    // A row out of range gives an empty record instead of reaching the columns, which do not check
    // their index.
    if (row < 0 || row >= rowCount())
        return r;
    const Kind &k = kinds.at(kindIds.at(row));
    r.time = timeAt(row);
    r.function = k.function;
    r.range = k.range;
    r.value = texts.unpack(values.at(row));
    r.unit = k.unit;
    return r;
}

void DMMModelAll::clearAll()
{
    // An empty table has no valid range to remove, since the last row would be -1.
    if (rowCount() == 0)
        return;
    beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
    stamps.clear();
    values.clear();
    kindIds.clear();
    texts.clear();
    kinds.clear();
    // Without this the next append would look up a remembered id in the emptied list.
    lastKind = -1;
    endRemoveRows();
}

qint64 DMMModelAll::bytes() const
{
    // Capacity is counted instead of size, because the list may have reserved room for more kinds
    // than it holds.
    return stamps.bytes() + values.bytes() + kindIds.bytes() + texts.bytes()
           + kinds.capacity() * qint64(sizeof(Kind));
}
