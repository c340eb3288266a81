/*
 * Checks what happens at program start: where options.ini is kept, how the language read from it
 * selects a translator, and which log messages reach standard error. The first tests call
 * Startup's functions in this process, working on temporary folders and putting back the
 * process-wide state they change. The logging test instead starts this same executable again with
 * --log-probe, and main() then prints three messages and exits without running any test. Each
 * data-driven slot takes its rows from the _data function of the same name.
 */
#include "Startup.h"
#include "TestSupport.h"

#include <QtTest>

// The language is read before any window exists and picks the translator.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void optionsFileSitsNextToTheExecutable();
    void optionsFileLocation_data();
    void optionsFileLocation();
    void languageSelectsTranslator_data();
    void languageSelectsTranslator();
    void debugOutputIsOffUnlessAskedFor_data();
    void debugOutputIsOffUnlessAskedFor();
};

void TestStartup::optionsFileSitsNextToTheExecutable()
{
    QCOMPARE(Startup::optionsFilePath(),
             QCoreApplication::applicationDirPath() + QStringLiteral("/options.ini"));
}

// Where the options live for each kind of installation, and that settings written
// there come back at the next start, even when the configuration folder is new.
void TestStartup::optionsFileLocation_data()
{
    QTest::addColumn<bool>("exeDirWritable");
    QTest::addColumn<bool>("fileBesideExe");
    QTest::addColumn<bool>("inConfigDir");

    QTest::addRow("writable folder, no file yet") << true << false << false;
    QTest::addRow("writable folder, file present") << true << true << false;
    QTest::addRow("read-only folder, no file: user's configuration") << false << false << true;
    QTest::addRow("read-only folder, file present still wins") << false << true << false;
}

void TestStartup::optionsFileLocation()
{
    QFETCH(bool, exeDirWritable);
    QFETCH(bool, fileBesideExe);
    QFETCH(bool, inConfigDir);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString exeDir = root.filePath("bin");
    const QString configDir = root.filePath("config/Zerlin"); // not created yet
    QVERIFY(QDir().mkpath(exeDir));

    // Both flags are plain arguments, so a read-only folder is only claimed here; the real one
    // stays writable, which lets the last row save its settings beside the executable.
    const QString path = Startup::optionsFilePath(exeDir, exeDirWritable, fileBesideExe, configDir);
    QCOMPARE(path, (inConfigDir ? configDir : exeDir) + QStringLiteral("/options.ini"));

    {
        // The inner scope destroys this object before the file is read back, and sync() writes at
        // once so that status() can report a failed write.
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Options/Language"), QStringLiteral("CN"));
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    QCOMPARE(Startup::readLanguage(
                 Startup::optionsFilePath(exeDir, exeDirWritable, fileBesideExe, configDir)),
             QStringLiteral("CN"));
}

void TestStartup::languageSelectsTranslator_data()
{
    QTest::addColumn<QString>("iniText"); // empty: no options file at all
    QTest::addColumn<bool>("catalogueInCurrentDir");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("chinese");

    QTest::addRow("CN with its catalogue") << "[Options]\nLanguage=CN\n" << true << true << true;
    // The return value and the locale follow the language, not the catalogue: installed is true
    // and the locale becomes Chinese, yet "Connect" stays untranslated.
    QTest::addRow("CN without a catalogue stays English") << "[Options]\nLanguage=CN\n"
                                                          << false << true << false;
    QTest::addRow("lower-case cn is English") << "[Options]\nLanguage=cn\n"
                                              << true << false << false;
    QTest::addRow("EN is English") << "[Options]\nLanguage=EN\n" << true << false << false;
    QTest::addRow("key in another group is ignored") << "[Other]\nLanguage=CN\n"
                                                     << true << false << false;
    QTest::addRow("no options file") << "" << true << false << false;
}

void TestStartup::languageSelectsTranslator()
{
    QFETCH(QString, iniText);
    QFETCH(bool, catalogueInCurrentDir);
    QFETCH(bool, installed);
    QFETCH(bool, chinese);

    QTemporaryDir appDir;
    QTemporaryDir workDir;
    QVERIFY(appDir.isValid() && workDir.isValid());
    const QString ini = appDir.filePath("options.ini");
    if (!iniText.isEmpty()) {
        // Closed by its destructor at the end of this block, so the text is on disk before
        // readLanguage() opens the file.
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(iniText.toUtf8());
    }
    if (catalogueInCurrentDir)
        QVERIFY(QFile::copy(TestSupport::binDir() + "/CN.qm", workDir.filePath("CN.qm")));

    // The current directory, default locale and installed translators belong to the whole process
    // and would leak into the following rows.
    const QString previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workDir.path()));
    const QLocale previousLocale;

    QTranslator translator;
    const QString language = Startup::readLanguage(ini);
    const bool didInstall
        = Startup::applyLanguage(*QCoreApplication::instance(), translator, language);
    const QString connectText = QCoreApplication::translate("Widget", "Connect");
    const QLocale localeAfter;

    // Everything is restored before the first QCOMPARE, because a failing one returns from the
    // function at once. The results were therefore copied into locals above.
    QCoreApplication::removeTranslator(&translator);
    QLocale::setDefault(previousLocale);
    QDir::setCurrent(previousDir);

    QCOMPARE(didInstall, installed);
    QCOMPARE(connectText == QStringLiteral("Connect"), !chinese);
    if (installed)
        QCOMPARE(localeAfter.language(), QLocale::Chinese);
    // Reading the language never creates the options file.
    QCOMPARE(QFile::exists(ini), !iniText.isEmpty());
}

void TestStartup::debugOutputIsOffUnlessAskedFor_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("debugShown");
    QTest::addRow("by default") << QString() << false;
    QTest::addRow("QT_LOGGING_RULES turns a category on") << "zerlin.link.debug=true" << true;
}

// The program's own start, in a child process of this test: what reaches standard error.
void TestStartup::debugOutputIsOffUnlessAskedFor()
{
    QFETCH(QString, rules);
    QFETCH(bool, debugShown);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A value inherited from the caller's shell would otherwise decide the "by default" row.
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (!rules.isEmpty())
        env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--log-probe")});
    QVERIFY(child.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    QCOMPARE(err.contains(QStringLiteral("probe link debug")), debugShown);
    QVERIFY(!err.contains(QStringLiteral("probe plain debug")));
    // The warning proves that the probe ran and its output was captured; without it, an empty
    // standard error would satisfy the checks for absent text.
    QVERIFY2(err.contains(QStringLiteral("probe warning")), qPrintable(err));
}

int main(int argc, char *argv[])
{
    // Handled before QTest sees the arguments, since --log-probe is not one of its options.
    if (argc > 1 && qstrcmp(argv[1], "--log-probe") == 0) {
        Startup::quietDebugOutput();
        QCoreApplication app(argc, argv);
        QLoggingCategory link("zerlin.link");
        // This goes to the default category, so the rule "zerlin.link.debug=true" lets only the
        // next message through.
        qDebug("probe plain debug");
        qCDebug(link, "probe link debug");
        qWarning("probe warning");
        return 0;
    }
    // The application object must exist before the tests run: they use applicationDirPath() and
    // instance().
    QCoreApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
