#pragma once

#include "FunInfo.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// The meter's catalogue, looked up by display name and range as the tests name them.
class CatalogueFixture
{
public:
    CatalogueFixture()
        : all(buildFunctionCatalogue())
    {
    }
    ~CatalogueFixture() { qDeleteAll(all); }
    CatalogueFixture(const CatalogueFixture &) = delete;
    CatalogueFixture &operator=(const CatalogueFixture &) = delete;

    // The descriptor with this display name and range (the lowest range when range is 0).
    FunInfo *find(const QString &display, double range = 0) const
    {
        for (FunInfo *fi : all) {
            if (fi->displayName == display && (range == 0 || qFuzzyCompare(fi->range, range)))
                return fi;
        }
        return nullptr;
    }

    QList<FunInfo *> all;
};
