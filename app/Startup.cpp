/*
 * Picks the place of options.ini, reads the interface language from it and applies that language
 * to the application. The steps share no state: the caller hands the path to readLanguage and its
 * result to applyLanguage.
 */
#include "Startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

namespace Startup {

QString optionsFilePath(const QString &exeDir, bool exeDirWritable, bool fileBesideExe,
                        const QString &configDir)
{
    const QString name = QStringLiteral("options.ini");
    // A file already beside the program wins even in a read-only folder; only without one, in such
    // a folder, is a non-empty configDir used.
    if (fileBesideExe || exeDirWritable || configDir.isEmpty())
        return QDir(exeDir).filePath(name);
    return QDir(configDir).filePath(name);
}

QString optionsFilePath()
{
    // Needs a living QCoreApplication; the config location below also depends on its organization
    // and application names.
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString besideExe = QDir(exeDir).filePath(QStringLiteral("options.ini"));
    return optionsFilePath(exeDir, QFileInfo(exeDir).isWritable(), QFileInfo::exists(besideExe),
                           QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

QString readLanguage(const QString &optionsPath)
{
    // A missing file or key gives an empty string, which applyLanguage turns down.
    QSettings settings(optionsPath, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Options"));
    const QString language = settings.value(QStringLiteral("Language"), QString()).toString();
    settings.endGroup();
    return language;
}

bool applyLanguage(QCoreApplication &app, QTranslator &translator, const QString &language)
{
    // The match is exact: "cn" returns false and changes nothing.
    if (language != QLatin1String("CN"))
        return false;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // A missing catalogue leaves the translator empty; the interface stays English.
    (void)translator.load(QStringLiteral("CN.qm"));
    // The application does not own the translator, so it must outlive its use.
    app.installTranslator(&translator);
    return true;
}

void quietDebugOutput()
{
    // Rules set here come before QT_LOGGING_RULES and QT_LOGGING_CONF, which therefore still
    // turn any category back on.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
}

} // namespace Startup
