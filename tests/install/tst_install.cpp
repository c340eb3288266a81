/*
 * Installs the build tree into a temporary staging folder through DESTDIR, then checks that one
 * tree from several test functions. initTestCase has to run first, because it sets the prefix that
 * staged() builds paths from and the entry text that desktopKey() searches. A table of paths
 * drives the file checks, while the relay and the graphical program are started from the staging
 * folder as real processes. The graphical test runs under strace on a virtual display, and the
 * trace tells which options file and catalogue were opened. Its rows share one display server,
 * which cleanupTestCase ends.
 */
#include "TestSupport.h"

#include <QtTest>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

// What `cmake --install` puts into a staging folder, and that the installed program
// starts the way the desktop entry starts it: from the data folder, finding its options
// and its Chinese catalogue there.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void installedFile_data();
    void installedFile();
    void desktopEntry();
    void relayServiceAndExample();
    void startsFromDesktopEntryInChinese_data();
    void startsFromDesktopEntryInChinese();

private:
    // Joins the three parts as DESTDIR does: with stage /tmp/s and prefix /usr, "/bin/Zerlin"
    // becomes /tmp/s/usr/bin/Zerlin. The relative part must start with a slash, since none is
    // inserted.
    QString staged(const QString &relative) const { return stage.path() + prefix + relative; }
    QString desktopKey(const QString &key) const;
    bool startXvfb();

    // Lives as long as the test object and removes the whole installed tree when destroyed.
    QTemporaryDir stage;
    QString prefix;
    // Content of the installed desktop entry, read once in initTestCase and searched by
    // desktopKey().
    QString entryText;
    QProcess xvfb;
    QString display;
};

namespace {

// Runs a program to its end and returns its standard output and error merged, so a failed check
// can print both. exitCode becomes -1 when the program cannot start, crashes or exceeds timeoutMs;
// whatever it printed until then is still returned.
QString run(const QString &program, const QStringList &args, int *exitCode,
            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
            int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // False covers a program that never started as well as a time-out; the second wait after
    // kill() reaps the process before its output is read.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        *exitCode = -1;
    } else {
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    return QString::fromLocal8Bit(p.readAll());
}

} // namespace

void TestInstall::initTestCase()
{
    QVERIFY(stage.isValid());
    prefix = qEnvironmentVariable("ZERLIN_INSTALL_PREFIX");
    const QString buildDir = qEnvironmentVariable("ZERLIN_BUILD_DIR");
    // A failed check here makes Qt Test skip the remaining test functions, so they can rely on
    // prefix and entryText being set.
    QVERIFY2(!prefix.isEmpty() && !buildDir.isEmpty(), "run through CTest");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // DESTDIR is put in front of the install prefix when files are copied, so nothing is written
    // to the real prefix. Paths written inside the files keep the plain prefix, which the later
    // tests depend on.
    env.insert(QStringLiteral("DESTDIR"), stage.path());
    int code = 0;
    const QString out
        = run(QStringLiteral("cmake"), {QStringLiteral("--install"), buildDir}, &code, env);
    QVERIFY2(code == 0, qPrintable(out));

    QFile entry(staged(QStringLiteral("/share/applications/zerlin.desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    entryText = QString::fromUtf8(entry.readAll());
}

void TestInstall::cleanupTestCase()
{
    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        xvfb.waitForFinished();
    }
}

void TestInstall::installedFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");

    // The second column is the expected executable bit: true for the programs in bin, false for
    // the data rows below.
    for (const char *program : {"Zerlin", "zerlin-sim", "zerlin-visa", "zerlin-relay"})
        QTest::addRow("%s", program) << QStringLiteral("/bin/") + program << true;
    QTest::addRow("catalogue") << "/share/zerlin/CN.qm" << false;
    QTest::addRow("manual") << "/share/zerlin/Software User Manual.pdf" << false;
    QTest::addRow("Chinese manual") << "/share/zerlin/Software User Manual CN.pdf" << false;
    QTest::addRow("desktop entry") << "/share/applications/zerlin.desktop" << false;
    // The size is both part of the path and the expected pixel size, which installedFile() takes
    // back out of the path.
    for (const char *size : {"16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"})
        QTest::addRow("icon %s", size)
            << QStringLiteral("/share/icons/hicolor/%1/apps/zerlin.png").arg(QLatin1String(size))
            << false;
    QTest::addRow("scalable icon") << "/share/icons/hicolor/scalable/apps/zerlin.svg" << false;
    QTest::addRow("udev rule") << "/lib/udev/rules.d/70-zerlin-usbtmc.rules" << false;
    QTest::addRow("zerlin-sim man page") << "/share/man/man1/zerlin-sim.1" << false;
    QTest::addRow("zerlin-visa man page") << "/share/man/man1/zerlin-visa.1" << false;
    QTest::addRow("zerlin-relay man page") << "/share/man/man1/zerlin-relay.1" << false;
    QTest::addRow("relay example") << "/share/doc/zerlin/relay.ini" << false;
    QTest::addRow("relay unit") << "/lib/systemd/system/zerlin-relay.service" << false;
}

void TestInstall::installedFile()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);

    const QFileInfo info(staged(path));
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    QVERIFY(info.size() > 0);
    // Compared in both directions: a program without the executable bit fails, and so does a data
    // file that has it.
    QCOMPARE(info.isExecutable(), executable);
    QVERIFY(info.permissions() & QFileDevice::ReadOther);

    if (path.endsWith(QLatin1String(".png"))) {
        // Splitting at slashes gives an empty section 0 because the path starts with one, so
        // section 4 of /share/icons/hicolor/48x48/apps/zerlin.png is "48x48", and the part before
        // the x is 48. The scalable icon is an svg and does not come here.
        const QString side = path.section(QLatin1Char('/'), 4, 4).section(QLatin1Char('x'), 0, 0);
        const QImage icon(info.filePath());
        QCOMPARE(icon.size(), QSize(side.toInt(), side.toInt()));
    }
}

QString TestInstall::desktopKey(const QString &key) const
{
    // Multiline mode lets ^ and $ match at each line, so "Exec" finds a line starting with "Exec="
    // and not "TryExec=". The key is escaped to be taken literally. The first match in the file
    // counts, and a missing key gives an empty string.
    const QRegularExpression re(QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(key)),
                                QRegularExpression::MultilineOption);
    return re.match(entryText).captured(1);
}

// The entry is valid, and it names what the install put in place: the program in bin, its
// icon, and the data folder as the working folder.
void TestInstall::desktopEntry()
{
    int code = 0;
    const QString out = run(QStringLiteral("desktop-file-validate"),
                            {staged(QStringLiteral("/share/applications/zerlin.desktop"))}, &code);
    // Output is a failure too, so a warning that leaves the exit code at 0 does not pass.
    QVERIFY2(code == 0 && out.trimmed().isEmpty(), qPrintable(out));

    QCOMPARE(desktopKey(QStringLiteral("Exec")), QStringLiteral("Zerlin"));
    // The entry must hold the final prefix without the staging folder, as DESTDIR moves files but
    // does not change their content.
    QCOMPARE(desktopKey(QStringLiteral("Path")), prefix + QStringLiteral("/share/zerlin"));
    QCOMPARE(desktopKey(QStringLiteral("Icon")), QStringLiteral("zerlin"));
    QVERIFY(QFileInfo(staged(QStringLiteral("/share/zerlin/CN.qm"))).isFile());
}

// The relay's unit starts the installed relay sandboxed and systemd accepts it as written;
// the installed example configuration is one the installed relay starts with.
void TestInstall::relayServiceAndExample()
{
    QFile unit(staged(QStringLiteral("/lib/systemd/system/zerlin-relay.service")));
    QVERIFY(unit.open(QIODevice::ReadOnly));
    const QString unitText = QString::fromUtf8(unit.readAll());
    // The newlines on both sides make this a match of the whole line, so extra arguments or a
    // different program path fail.
    QVERIFY2(unitText.contains(QStringLiteral("\nExecStart=%1/bin/zerlin-relay --config "
                                              "/etc/zerlin/relay.ini\n")
                                   .arg(prefix)),
             qPrintable(unitText));
    // A newline is put before each setting so it must start its line. The last one also ends in a
    // newline, which demands an empty value: the unit leaves the relay no capabilities.
    for (const char *line : {"DynamicUser=yes", "NoNewPrivileges=yes", "ProtectSystem=strict",
                             "ProtectHome=yes", "PrivateTmp=yes", "CapabilityBoundingSet=\n"})
        QVERIFY2(unitText.contains(QLatin1String("\n") + QLatin1String(line)), line);

    // systemd checks that the program exists, so the copy names the staged one.
    QTemporaryDir dir;
    QFile copy(dir.filePath(QStringLiteral("zerlin-relay.service")));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    // With prefix /usr, "ExecStart=/usr" turns into "ExecStart=" plus the staging folder plus
    // "/usr"; the rest of the unit is verified unchanged.
    copy.write(QString(unitText)
                   .replace(QStringLiteral("ExecStart=") + prefix,
                            QStringLiteral("ExecStart=") + stage.path() + prefix)
                   .toUtf8());
    // Closing flushes the buffered text, which systemd-analyze then reads from disk.
    copy.close();
    int code = 0;
    QString out
        = run(QStringLiteral("systemd-analyze"),
              {QStringLiteral("verify"), QStringLiteral("--man=no"), copy.fileName()}, &code);
    QVERIFY2(code == 0 && out.trimmed().isEmpty(), qPrintable(out));

    QFile example(staged(QStringLiteral("/share/doc/zerlin/relay.ini")));
    QVERIFY(example.open(QIODevice::ReadOnly));
    QFile config(dir.filePath(QStringLiteral("relay.ini")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // Port 0 lets the kernel choose a free port, so the test does not collide with something
    // already on 8080. The other settings stay as installed.
    config.write(example.readAll().replace("listen = 127.0.0.1:8080", "listen = 127.0.0.1:0"));
    config.close();
    QProcess relay;
    relay.start(staged(QStringLiteral("/bin/zerlin-relay")),
                {QStringLiteral("--config"), config.fileName()});
    QVERIFY(relay.waitForStarted());
    // Ends with a full line or with the relay's exit; in the second case the check below fails and
    // shows the relay's error output.
    while (!relay.canReadLine() && relay.state() == QProcess::Running)
        relay.waitForReadyRead(20000);
    const QByteArray line = relay.readLine();
    // The chosen port is unknown beforehand, so the comparison stops at the colon.
    QVERIFY2(line.startsWith("listening on 127.0.0.1:"),
             line.constData() + relay.readAllStandardError());
    relay.terminate();
    QVERIFY(relay.waitForFinished(20000));
    // terminate() sends SIGTERM. A relay that did not handle it would be reported as crashed, so
    // this pair of checks demands an orderly shutdown.
    QCOMPARE(relay.exitStatus(), QProcess::NormalExit);
    QCOMPARE(relay.exitCode(), 0);
}

// Starts the display server on first use and sets display, for instance ":99" from the line "99".
// Later rows find it running and reuse it. Waiting for the number also means the server is ready
// for clients.
bool TestInstall::startXvfb()
{
    if (xvfb.state() == QProcess::Running)
        return true;
    // Xvfb picks a free display itself and writes its number to the given descriptor.
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
    if (!xvfb.waitForStarted())
        return false;
    while (!xvfb.canReadLine()) {
        if (!xvfb.waitForReadyRead(20000))
            return false;
    }
    display = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine().trimmed());
    return true;
}

void TestInstall::startsFromDesktopEntryInChinese_data()
{
    QTest::addColumn<bool>("asOtherUser");
    QTest::addRow("options beside the executable") << false;
    // Another user cannot write the installed bin folder: the options live in that
    // user's configuration folder.
    QTest::addRow("options in the user's configuration folder") << true;
}

// Starts the installed program as the menu would (Exec in the entry's Path) under Xvfb,
// with options that say CN, and follows which files it opens.
void TestInstall::startsFromDesktopEntryInChinese()
{
    QFETCH(bool, asOtherUser);
    // Both chown to another user and setpriv need root, so without it this row is skipped rather
    // than failed.
    if (asOtherUser && geteuid() != 0)
        QSKIP("needs root to start the program as another user");
    QVERIFY(startXvfb());

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString binDir = staged(QStringLiteral("/bin"));
    const QString configDir = home.filePath(QStringLiteral("config/Zerlin"));
    const QString options = asOtherUser ? configDir + QStringLiteral("/options.ini")
                                        : binDir + QStringLiteral("/options.ini");
    // The earlier row leaves its options file in bin. It has to go, or the program could find that
    // one instead of the file in the configuration folder.
    QFile::remove(binDir + QStringLiteral("/options.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(options).path()));
    {
        // The inner scope closes the file, so its content is on disk before the program starts.
        QFile f(options);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Options]\nLanguage=CN\n");
    }
    if (asOtherUser) {
        // Done after the options file is written, so that the folder, its subfolders and the file
        // all belong to the user the program will run as.
        QVERIFY(
            QProcess::execute(QStringLiteral("chown"),
                              {QStringLiteral("-R"), QStringLiteral("65534:65534"), home.path()})
            == 0);
        // The other user must reach the staging folder.
        QFile::setPermissions(stage.path(), QFile::permissions(stage.path()) | QFileDevice::ExeOther
                                                | QFileDevice::ReadOther);
    }

    // Path holds the final prefix, so the staging folder goes in front to reach the installed data
    // folder.
    const QString workDir = stage.path() + desktopKey(QStringLiteral("Path"));
    const QString exec = binDir + QLatin1Char('/') + desktopKey(QStringLiteral("Exec"));
    const QString trace = home.filePath(QStringLiteral("trace.txt"));

    // -f also follows child processes and threads, and -o keeps the log apart from the program's
    // own messages.
    QStringList args{QStringLiteral("-f"), QStringLiteral("-e"), QStringLiteral("trace=openat"),
                     QStringLiteral("-o"), trace};
    // setpriv stands between strace and the program, so just the program changes user; strace
    // keeps its own rights and can write the trace.
    if (asOtherUser)
        args << QStringLiteral("setpriv") << QStringLiteral("--reuid=65534")
             << QStringLiteral("--regid=65534") << QStringLiteral("--clear-groups");
    args << exec;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Home and configuration folders point into the temporary folder, so the real user's settings
    // neither influence the run nor get changed.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    QProcess zerlin;
    zerlin.setProcessEnvironment(env);
    zerlin.setWorkingDirectory(workDir);
    zerlin.setProcessChannelMode(QProcess::ForwardedChannels);
    zerlin.start(QStringLiteral("strace"), args);
    QVERIFY(zerlin.waitForStarted());

    // xdotool waits for the window to be mapped.
    int code = 0;
    QProcessEnvironment xenv = QProcessEnvironment::systemEnvironment();
    xenv.insert(QStringLiteral("DISPLAY"), display);
    // Blocks until a window with exactly this title is visible. If none appears within 60 s, run()
    // ends xdotool and sets code to -1.
    const QString window
        = run(QStringLiteral("xdotool"),
              {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
               QStringLiteral("--name"), QStringLiteral("^Zerlin v1\\.09$")},
              &code, xenv, 60000)
              .trimmed();
    // Kept as a flag and checked further down: a failing QVERIFY would return here and skip the
    // orderly stop of the program. It is also computed before code is reused by the next calls.
    const bool shown = code == 0 && !window.isEmpty();
    const QString shotDir = qEnvironmentVariable("ZERLIN_SCREENSHOT_DIR");
    if (shown && !shotDir.isEmpty()) {
        QDir().mkpath(shotDir);
        run(QStringLiteral("import"),
            {QStringLiteral("-display"), display, QStringLiteral("-window"), QStringLiteral("root"),
             QDir(shotDir).filePath(QString::fromLatin1(QTest::currentDataTag()) + ".png")},
            &code);
    }
    // Stop the program itself, not strace: strace then writes out its log and ends.
    const qint64 pid
        = shown ? run(QStringLiteral("xdotool"),
                      {QStringLiteral("getwindowpid"), window.section('\n', 0, 0)}, &code, xenv)
                      .trimmed()
                      .toLongLong()
                : 0;
    // An unreadable answer converts to 0, and kill() with 0 would signal the test's own process
    // group, hence the check.
    if (pid > 0)
        ::kill(pid_t(pid), SIGTERM);
    else
        zerlin.terminate();
    if (!zerlin.waitForFinished(20000)) {
        zerlin.kill();
        zerlin.waitForFinished();
    }
    QVERIFY2(shown, "the installed Zerlin showed no window");
    QVERIFY2(pid > 0, "the window names no process");

    QFile traceFile(trace);
    QVERIFY(traceFile.open(QIODevice::ReadOnly));
    const QString opened = QString::fromLocal8Bit(traceFile.readAll());
    // The options are read where the rule puts them, and the catalogue is loaded by its
    // bare name from the entry's working folder.
    const QRegularExpression optionsOpen(
        QStringLiteral("openat\\(AT_FDCWD, \"%1\", [^)]*\\) = \\d+")
            .arg(QRegularExpression::escape(options)));
    // The pattern wants a number after "= ", so a successful open such as "= 7" matches and a
    // failed one, "= -1 ENOENT", does not.
    QVERIFY2(optionsOpen.match(opened).hasMatch(), qPrintable(options));
    // Accepts the bare name, which resolves against the working folder, or the full path in that
    // folder; a catalogue opened from elsewhere does not match.
    const QRegularExpression catalogueOpen(
        QStringLiteral("openat\\(AT_FDCWD, \"(%1/)?CN\\.qm\", [^)]*\\) = \\d+")
            .arg(QRegularExpression::escape(workDir)));
    QVERIFY2(catalogueOpen.match(opened).hasMatch(), "CN.qm was not opened from the data folder");
}

// No GUI application object is needed: QImage works without one, and the windows belong to the
// child process.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
