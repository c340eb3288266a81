#include "DmmData.h"

DmmData::DmmData(const QByteArray &raw, const FunInfo *fun, QObject *parent)
    : QObject(parent)
    , raw(raw)
    , funInfo(fun)
{
}
