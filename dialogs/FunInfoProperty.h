#pragma once

#include <QVariant>

class FunInfo;

// The "Fi" property of the chooser buttons holds a descriptor's address as an integer;
// 0 stands for no descriptor.
inline QVariant funInfoToVariant(const FunInfo *fi)
{
    return QVariant::fromValue<qulonglong>(reinterpret_cast<quintptr>(fi));
}

inline const FunInfo *funInfoFromVariant(const QVariant &v)
{
    return reinterpret_cast<const FunInfo *>(quintptr(v.toULongLong()));
}
