#include "DisplayData.h"

#include "DmmData.h"

DisplayData::DisplayData(const QString &name)
    : setName(name)
{
}

DisplayData::~DisplayData()
{
    clearReadings();
}

void DisplayData::append(DmmData *data)
{
    list.append(data);
}

void DisplayData::clearReadings()
{
    qDeleteAll(list);
    list.clear();
}
