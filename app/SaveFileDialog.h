#pragma once

#include <QString>

class QWidget;

// The save-file dialog of the export commands, and why a file could not be written.
namespace SaveFileDialog {
// Asks for a file to write; empty when cancelled. The dialog opens where the user saved last,
// at first in the documents folder. `filter` may list several types (";;"); the one chosen
// gives the suffix, `suffix` is the first one's. A name typed without a suffix gets it, before the
// dialog checks whether the file exists, so that the question about replacing a file is asked
// for the file that will be written.
QString ask(QWidget *parent, const QString &caption, const QString &filter, const QString &suffix);
// `answer` with ".suffix" added when it has no suffix; empty stays empty.
QString withSuffix(const QString &answer, const QString &suffix);
// The suffix a filter such as "CSV File(*.csv)" stands for; empty when it names none.
QString filterSuffix(const QString &filter);
// Where the next dialog opens: the folder of the last file chosen while it still exists,
// otherwise the user's documents folder.
QString startFolder();
// Remembers the folder of `file` for the next dialog.
void rememberFolder(const QString &file);

// Why `path` cannot be written, in words for the user: a folder in its place, a missing
// folder, a file where a folder should be, no permission, a full disk. `fallback` (the
// writer's own words) when none of these is the case.
QString writeProblem(const QString &path, const QString &fallback = QString());
// `message` with `reason` on a line of its own below it, when there is one.
QString withReason(const QString &message, const QString &reason);
} // namespace SaveFileDialog
