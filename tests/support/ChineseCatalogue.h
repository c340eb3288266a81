#pragma once

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTranslator>

// The built Chinese catalogue (CN.qm) installed for the life of the object and removed again,
// so that a case in Chinese leaves English to the next one. A case that needs it checks
// isInstalled() and fails, not skips, when the catalogue is missing: a skip would hide a
// build that lost it.
//     ChineseCatalogue cn;
//     QVERIFY2(cn.isInstalled(), qPrintable(cn.error()));
class ChineseCatalogue
{
public:
    // With `install` false nothing happens (a table of cases in English and Chinese).
    explicit ChineseCatalogue(bool install = true)
    {
        if (!install)
            return;
        const QString path = QDir(TestSupport::binDir()).filePath(QStringLiteral("CN.qm"));
        if (!translator.load(path)) {
            problem = QStringLiteral("the Chinese catalogue %1 is not built").arg(path);
            return;
        }
        installed = QCoreApplication::installTranslator(&translator);
        if (!installed)
            problem = QStringLiteral("the Chinese catalogue %1 could not be installed").arg(path);
    }
    ~ChineseCatalogue() { remove(); }
    ChineseCatalogue(const ChineseCatalogue &) = delete;
    ChineseCatalogue &operator=(const ChineseCatalogue &) = delete;

    // True when installed, or when not asked for.
    bool isInstalled() const { return problem.isEmpty(); }
    QString error() const { return problem; }

    // Back to English before the end of the scope (the widgets get a language change).
    void remove()
    {
        if (installed)
            QCoreApplication::removeTranslator(&translator);
        installed = false;
    }

private:
    QTranslator translator;
    bool installed = false;
    QString problem;
};
