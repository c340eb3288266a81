#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;

// What the program does before any window exists: where its options live and
// which language it speaks.
namespace Startup {

// "options.ini" in the folder that holds the running executable.
QString optionsFilePath();

// The "Language" key of the "Options" group, read on its own; empty when absent.
// Reading never creates the file.
QString readLanguage(const QString &optionsPath);

// For "CN" exactly: Chinese default locale, "CN.qm" loaded from the current
// folder and the translator installed whether or not it loaded. Returns true
// when the translator was installed.
bool applyLanguage(QCoreApplication &app, QTranslator &translator, const QString &language);

} // namespace Startup
