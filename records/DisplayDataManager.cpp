/*
 * Looks data sets up by name and moves the active pointer with each successful lookup, so finding
 * a set also selects it. Signals go out from inside these calls: creation before activation,
 * removal while the set still holds its readings.
 */
#include "DisplayDataManager.h"

#include "DmmData.h"

#include <algorithm>

DisplayDataManager::DisplayDataManager(QObject *parent)
    : QObject(parent)
{
}

DisplayDataManager::~DisplayDataManager()
{
    active = nullptr;
    qDeleteAll(sets);
}

DisplayData *DisplayDataManager::findDisplayData(const QString &name)
{
    // Asking again for the active set emits nothing.
    if (active && active->name() == name)
        return active;
    for (DisplayData *set : qAsConst(sets)) {
        if (set->name() == name) {
            active = set;
            emit activeDisplayDataChanged(set);
            return set;
        }
    }
    return nullptr;
}

DisplayData *DisplayDataManager::getOrCreate(const QString &name)
{
    if (DisplayData *set = findDisplayData(name))
        return set;
    auto *set = new DisplayData(name);
    sets.append(set);
    emit displayDataCreated(set);
    // The set is in the list by now, so this lookup activates it and announces the change.
    return findDisplayData(name);
}

bool DisplayDataManager::addReading(const DmmData *data)
{
    if (!active || !data)
        return false;
    active->append(*data);
    emit dmmDataAdd(data);
    return true;
}

void DisplayDataManager::removeDisplayData(const QString &name)
{
    int i = 0;
    while (i < sets.size() && sets.at(i)->name() != name)
        ++i;
    if (i == sets.size())
        return;
    DisplayData *set = sets.at(i);
    emit displayDataRemoved(set);
    set->clearReadings();
    sets.removeAt(i);
    if (set == active) {
        active = nullptr;
        // The set that moved into the freed place takes over, or the last one: removing index 2 of
        // 3 selects index 1.
        if (!sets.isEmpty())
            findDisplayData(sets.at(std::min(i, sets.size() - 1))->name());
    }
    delete set;
}
