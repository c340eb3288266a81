/*
 * Runs INI texts through parseRelayConfig and checks the filled RelayConfig or the exact error
 * message. Two tests cover accepted texts, one setting the keys and one leaving most at their
 * defaults. A table of faulty texts pairs each with the message it must produce, including the
 * line number, and checks that a refused text leaves the caller's configuration alone. The last
 * test goes through readRelayConfig with real files, where the path takes the place of the name in
 * the message.
 */
#include "RelayConfig.h"

#include <QtTest>

// The relay's INI file: every key read, and every mistake named with its file and line.
class TestRelayConfig : public QObject
{
    Q_OBJECT

private slots:
    void readsEveryKey();
    void defaultsForMissingKeys();
    void reportsErrorWithLine_data();
    void reportsErrorWithLine();
    void readsFileAndNamesIt();
};

void TestRelayConfig::readsEveryKey()
{
    // The text mixes both comment signs, a blank line, and keys with and without spaces around the
    // equals sign. Zero is a valid value for shutdown_timeout_ms and max_body_bytes, unlike for
    // max_connections in the error table.
    const std::string text = "; the lab's relay\n"
                             "[relay]\n"
                             "listen = 0.0.0.0:9090\n"
                             "header_timeout_ms = 1500\n"
                             "idle_timeout_ms=2500\n"
                             "upstream_timeout_ms = 3500\n"
                             "shutdown_timeout_ms = 0\n"
                             "max_header_bytes = 4096\n"
                             "max_body_bytes = 0\n"
                             "max_connections = 3\n"
                             "access_log = /var/log/relay.log\n"
                             "\n"
                             "[routes]\n"
                             "# longest first or not, it does not matter\n"
                             "/api = 8001\n"
                             "/ = 127.0.0.1:8000\n";
    RelayConfig c;
    std::string error;
    QVERIFY2(parseRelayConfig(text, "r.ini", &c, &error), error.c_str());
    QCOMPARE(c.listenAddress, std::string("0.0.0.0"));
    QCOMPARE(int(c.listenPort), 9090);
    QCOMPARE(c.headerTimeoutMs, 1500);
    QCOMPARE(c.idleTimeoutMs, 2500);
    QCOMPARE(c.upstreamTimeoutMs, 3500);
    QCOMPARE(c.shutdownTimeoutMs, 0);
    QCOMPARE(c.maxHeaderBytes, uint64_t(4096));
    QCOMPARE(c.maxBodyBytes, uint64_t(0));
    QCOMPARE(c.maxConnections, 3);
    QCOMPARE(c.accessLog, std::string("/var/log/relay.log"));
    QCOMPARE(c.routes.all().size(), size_t(2));
    // Using the result of match without a null check works here because the / route catches
    // whatever /api does not.
    QCOMPARE(int(c.routes.match("/api/x")->port), 8001);
    QCOMPARE(int(c.routes.match("/other")->port), 8000);
}

void TestRelayConfig::defaultsForMissingKeys()
{
    RelayConfig c;
    std::string error;
    // The sections come in the opposite order to the test above, as neither depends on the other
    // being read first.
    QVERIFY2(
        parseRelayConfig("[routes]\n/ = 8000\n[relay]\nlisten = [::1]:0\n", "r.ini", &c, &error),
        error.c_str());
    // The brackets only separate an IPv6 address from its port and are not part of the stored
    // address.
    QCOMPARE(c.listenAddress, std::string("::1"));
    // A listen port may be 0, which lets the system pick a free one; a route's port may not.
    QCOMPARE(int(c.listenPort), 0);
    QCOMPARE(c.headerTimeoutMs, 10000);
    QCOMPARE(c.idleTimeoutMs, 60000);
    QCOMPARE(c.upstreamTimeoutMs, 30000);
    QCOMPARE(c.maxHeaderBytes, uint64_t(16384));
    // 100 * 1024 * 1024, that is 100 MiB.
    QCOMPARE(c.maxBodyBytes, uint64_t(104857600));
    QCOMPARE(c.maxConnections, 256);
    QVERIFY(c.accessLog.empty());
}

void TestRelayConfig::reportsErrorWithLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("error");

    const QByteArray head = "[relay]\nlisten = 127.0.0.1:8080\n";
    const QByteArray routes = "[routes]\n/ = 8000\n";
    QTest::addRow("unknown key") << head + "listen_port = 1\n" + routes
                                 << QByteArray("r.ini:3: unknown key 'listen_port' in [relay]");
    QTest::addRow("bad number") << head + "idle_timeout_ms = 10s\n" + routes
                                << QByteArray("r.ini:3: bad value '10s' for idle_timeout_ms");
    QTest::addRow("negative number") << head + "max_connections = -1\n" + routes
                                     << QByteArray("r.ini:3: bad value '-1' for max_connections");
    QTest::addRow("zero connections") << head + "max_connections = 0\n" + routes
                                      << QByteArray("r.ini:3: bad value '0' for max_connections");
    // The value does not fit in 64 bits and must be refused, not wrapped or cut to the largest
    // number.
    QTest::addRow("number overflow")
        << head + "max_body_bytes = 99999999999999999999999\n" + routes
        << QByteArray("r.ini:3: bad value '99999999999999999999999' for max_body_bytes");
    // The first listen is in head; the error names the line of the second.
    QTest::addRow("key twice") << head + "listen = 127.0.0.1:1\n" + routes
                               << QByteArray("r.ini:3: 'listen' set twice");
    QTest::addRow("listen port too big") << "[relay]\nlisten = 127.0.0.1:65536\n" + routes
                                         << QByteArray("r.ini:2: bad value '127.0.0.1:65536' "
                                                       "for listen");
    // Only a numeric address is accepted, so a name is refused even though it could be resolved.
    QTest::addRow("listen host name") << "[relay]\nlisten = localhost:80\n" + routes
                                      << QByteArray("r.ini:2: bad value 'localhost:80' for listen");
    QTest::addRow("listen without port") << "[relay]\nlisten = 127.0.0.1\n" + routes
                                         << QByteArray("r.ini:2: bad value '127.0.0.1' for listen");
    QTest::addRow("route port zero") << head + "[routes]\n/ = 0\n"
                                     << QByteArray("r.ini:4: bad port '0' (1 to 65535)");
    QTest::addRow("route port text") << head + "[routes]\n/ = http\n"
                                     << QByteArray("r.ini:4: bad port 'http' (1 to 65535)");
    QTest::addRow("route to other host")
        << head + "[routes]\n/ = 8000\n/ext = 10.0.0.1:80\n"
        << QByteArray("r.ini:5: a route leads only to 127.0.0.1, not to 10.0.0.1");
    QTest::addRow("route to host name")
        << head + "[routes]\n/ext = localhost:80\n"
        << QByteArray("r.ini:4: a route leads only to 127.0.0.1, not to localhost");
    QTest::addRow("duplicate route") << head + "[routes]\n/api = 8001\n; again\n/api = 8002\n"
                                     << QByteArray("r.ini:6: duplicate route /api");
    // The prefix is refused rather than silently turned into /admin.
    QTest::addRow("route with dot segment")
        << head + "[routes]\n/api/../admin = 8001\n"
        << QByteArray("r.ini:4: route prefix must be a normalised path starting with '/': "
                      "/api/../admin");
    // Something absent has no line of its own, so the message names the last line of the text: 2
    // here, 3 when an empty [routes] header follows.
    QTest::addRow("no routes") << head
                               << QByteArray("r.ini:2: no routes: add a [routes] "
                                             "section with PREFIX = PORT lines");
    QTest::addRow("empty routes") << head + "[routes]\n"
                                  << QByteArray("r.ini:3: no routes: add a [routes] section "
                                                "with PREFIX = PORT lines");
    QTest::addRow("unknown section")
        << "[server]\n" + routes << QByteArray("r.ini:1: unknown section [server]");
    QTest::addRow("key before section")
        << "listen = 127.0.0.1:1\n" + routes << QByteArray("r.ini:1: 'listen' before any section");
    QTest::addRow("no equals sign")
        << head + "max_connections 5\n" + routes << QByteArray("r.ini:3: expected KEY = VALUE");
    QTest::addRow("unclosed section")
        << QByteArray("[relay\n") + routes << QByteArray("r.ini:1: unclosed section header");
}

void TestRelayConfig::reportsErrorWithLine()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, error);

    RelayConfig c;
    // 7 is neither the default of 256 nor a value used in the table, so both a reset and a partial
    // write of this field would show.
    c.maxConnections = 7;
    std::string got;
    QVERIFY(!parseRelayConfig(text.toStdString(), "r.ini", &c, &got));
    // The whole message is compared, so rewording one in the parser means changing its row as
    // well.
    QCOMPARE(QByteArray::fromStdString(got), error);
    QCOMPARE(c.maxConnections, 7); // a refused file changes nothing
}

void TestRelayConfig::readsFileAndNamesIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("relay.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // With Windows line ends the carriage return must be dropped, or it would show up inside the
    // quoted port of the message.
    f.write("[routes]\r\n/api = 8001\r\n/x = 99999\r\n");
    // Closing flushes the text to disk before readRelayConfig opens the same path.
    f.close();

    RelayConfig c;
    std::string error;
    QVERIFY(!readRelayConfig(path.toStdString(), &c, &error));
    QCOMPARE(QString::fromStdString(error), path + ":3: bad port '99999' (1 to 65535)");

    QVERIFY(
        !readRelayConfig(dir.filePath(QStringLiteral("missing.ini")).toStdString(), &c, &error));
    // The system's own text for a missing file has to reach the caller. The string still held the
    // previous error, so this also shows that it was replaced.
    QVERIFY(QString::fromStdString(error).contains(QLatin1String("No such file")));
}

QTEST_APPLESS_MAIN(TestRelayConfig)
#include "tst_relayconfig.moc"
