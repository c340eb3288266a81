#pragma once

#include <QString>
#include <functional>

// Opens a file with the application the desktop associates with it. Everything that opens
// a file for the user (the manual, an exported workbook) goes through open(), so tests can
// put their own function in its place.
namespace FileOpener {
using Function = std::function<bool(const QString &path)>;

bool open(const QString &path);
// Puts `function` in place of the desktop's opener; an empty function restores it.
void replace(Function function);
} // namespace FileOpener
