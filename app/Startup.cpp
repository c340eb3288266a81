#include "Startup.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

namespace Startup {

QString optionsFilePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/options.ini");
}

QString readLanguage(const QString &optionsPath)
{
    QSettings settings(optionsPath, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Options"));
    const QString language = settings.value(QStringLiteral("Language"), QString()).toString();
    settings.endGroup();
    return language;
}

bool applyLanguage(QCoreApplication &app, QTranslator &translator, const QString &language)
{
    if (language != QLatin1String("CN"))
        return false;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // A missing catalogue leaves the translator empty; the interface stays English.
    (void)translator.load(QStringLiteral("CN.qm"));
    app.installTranslator(&translator);
    return true;
}

} // namespace Startup
