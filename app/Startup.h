#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;

// What the program does before any window exists: where its options live and
// which language it speaks.
namespace Startup {

// Where "options.ini" lives. Beside the executable, as long as the program can keep
// it there: when a file is already beside the executable it is used, and when none is
// but that folder cannot be written (an installed program), the file lives in the
// user's configuration folder instead, so that settings are not silently lost.
QString optionsFilePath(const QString &exeDir, bool exeDirWritable, bool fileBesideExe,
                        const QString &configDir);

// The rule above for the running program: the folder of the executable and the
// application's configuration folder (QStandardPaths::AppConfigLocation). Everything
// that reads or writes the options takes the path from here.
QString optionsFilePath();

// The "Language" key of the "Options" group, read on its own; empty when absent.
// Reading never creates the file.
QString readLanguage(const QString &optionsPath);

// For "CN" exactly: Chinese default locale, "CN.qm" loaded from the current
// folder and the translator installed whether or not it loaded. Returns true
// when the translator was installed.
bool applyLanguage(QCoreApplication &app, QTranslator &translator, const QString &language);

// Debug output off unless the user asks for it with QT_LOGGING_RULES (or a qtlogging.ini):
// at full reading rate it would flood standard error. Warnings and worse stay on.
void quietDebugOutput();

} // namespace Startup
