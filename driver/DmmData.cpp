/*
 * Builds a reading from a raw reply or from another reading.
 */
#include "DmmData.h"

DmmData::DmmData(const QByteArray &raw, const FunInfo *fun, QObject *parent)
    : QObject(parent)
    , raw(raw)
    , funInfo(fun)
{
}

// QObject has no copy constructor, so fields are copied one by one; a new field must be added here
// too, or copies lose it.
DmmData::DmmData(const DmmData &other)
    : QObject()
    , mathOn(other.mathOn)
    , mathFunction(other.mathFunction)
    , tempUnit(other.tempUnit)
    , relative(other.relative)
    , baseUnit(other.baseUnit)
    , raw(other.raw)
    , funInfo(other.funInfo)
    , val(other.val)
    , txt(other.txt)
    , stamp(other.stamp)
    , over(other.over)
    , inputOver(other.inputOver)
    , unitText(other.unitText)
    , arrival(other.arrival)
{
}
