#pragma once

#include <QString>

class QWidget;

// The save-file dialog of the export commands.
namespace SaveFileDialog {
// Asks for a file to write in the current folder; empty when cancelled. A name typed without
// a suffix gets `suffix`, before the dialog checks whether the file exists, so that the
// question about replacing a file is asked for the file that will be written.
QString ask(QWidget *parent, const QString &caption, const QString &filter, const QString &suffix);
// `answer` with ".suffix" added when it has no suffix; empty stays empty.
QString withSuffix(const QString &answer, const QString &suffix);
} // namespace SaveFileDialog
