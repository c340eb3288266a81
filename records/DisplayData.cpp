#include "DisplayData.h"

#include "DmmData.h"

DisplayData::DisplayData(const QString &name)
    : setName(name)
{
}

DisplayData::~DisplayData() = default;

int DisplayData::kindId(const DmmData &data)
{
    if (lastKind >= 0 && kinds.at(lastKind).matches(data))
        return lastKind;
    for (int k = 0; k < kinds.size(); ++k) {
        if (kinds.at(k).matches(data))
            return lastKind = k;
    }
    // Kinds come from the catalogue's few dozen functions times a handful of units and flags;
    // a set never holds anywhere near this many, but the last one absorbs any excess rather
    // than wrapping around to a wrong kind.
    if (kinds.size() > std::numeric_limits<quint16>::max())
        return lastKind = kinds.size() - 1;
    kinds.append(ReadingKind::of(data));
    return lastKind = kinds.size() - 1;
}

void DisplayData::append(const DmmData &data)
{
    const int k = kindId(data);
    values.append(data.value());
    stamps.append(ReadingKind::stamp(data.time()));
    packedTexts.append(texts.pack(data.text()));
    kindIds.append(quint16(k));
}

DmmData DisplayData::at(int i) const
{
    DmmData d(QByteArray(), kind(i).fun);
    readInto(i, d);
    return d;
}

void DisplayData::readInto(int i, DmmData &d, bool clockOnly) const
{
    const ReadingKind &k = kind(i);
    d.setFun(k.fun);
    d.mathOn = k.mathOn;
    d.mathFunction = k.mathFunction;
    d.tempUnit = k.tempUnit;
    d.relative = k.relative;
    d.baseUnit = k.baseUnit;
    d.setValue(values.at(i));
    d.setText(text(i));
    d.setTime(clockOnly ? ReadingKind::clockTime(stamps.at(i)) : k.time(stamps.at(i)));
    d.setOverload(k.overload);
    d.setInputOverload(k.inputOverload);
    d.setUnit(k.unit);
}

void DisplayData::clearReadings()
{
    values.clear();
    stamps.clear();
    packedTexts.clear();
    kindIds.clear();
    texts.clear();
    kinds.clear();
    lastKind = -1;
}

qint64 DisplayData::bytes() const
{
    return values.bytes() + stamps.bytes() + packedTexts.bytes() + kindIds.bytes() + texts.bytes()
           + kinds.capacity() * qint64(sizeof(ReadingKind));
}
