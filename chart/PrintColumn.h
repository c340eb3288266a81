#pragma once

#include <QString>

// One printed column: its heading and its share of the table width.
struct PrintColumn
{
    QString title;
    int weight = 1;
};
