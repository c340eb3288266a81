#pragma once

#include "DmmData.h"
#include "ReadingParser.h"

// A reading made from a meter's reply the way the driver makes it: value, text, unit and
// overload flags as the parser reads them. The caller adds the time and the meter's state.
inline DmmData *parsedReading(const QByteArray &reply, const FunInfo *fun,
                              ReadingParser::UnitSteps &steps)
{
    const ReadingParser::Reading r = ReadingParser::parse(reply, fun, steps);
    auto *d = new DmmData(reply, fun);
    d->setValue(r.value);
    d->setText(r.text);
    d->setUnit(r.unit);
    d->setOverload(r.overload);
    d->setInputOverload(r.inputOverload);
    return d;
}
