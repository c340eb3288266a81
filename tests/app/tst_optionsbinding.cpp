#include "OptionDialog.h"
#include "OptionsBinding.h"
#include "OptionsFile.h"
#include "Zerlin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>

namespace {
// A field of the record by its key in the file.
QVariant field(const StoredOptions &o, const QString &key)
{
    const QMap<QString, QVariant> fields{
        {"SamplePoints", o.samplePoints}, {"Infinite", o.infinite},
        {"SampleRate", o.sampleRate},     {"SkipRepeat", o.skipRepeat},
        {"PortType", o.portType},         {"IP", o.ip},
        {"RS232Port", o.rs232Port},       {"RS232BaudRate", o.rs232BaudRate},
        {"RS232Parity", o.rs232Parity},   {"RS232StopBit", o.rs232StopBit},
        {"Language", o.language},         {"ReconnectAutomatically", o.reconnect},
        {"LogReadings", o.logReadings},   {"LogFile", o.logFile},
    };
    return fields.value(key);
}
} // namespace

// The options between the file, the driver and the Options dialog: what a hostile or missing
// value becomes, that what is written is what is in force, and what a change needs.
class TstOptionsBinding : public QObject
{
    Q_OBJECT
private slots:
    void fileValueInForce_data();
    void fileValueInForce();
    void firstStartDefaultsRecordIntoLiveTable();
    void driverRoundTrip();
    void dialogUnchangedChangesNothing_data();
    void dialogUnchangedChangesNothing();
    void restartOnlyForLanguage_data();
    void restartOnlyForLanguage();

private:
    QTemporaryDir dir;
};

void TstOptionsBinding::fileValueInForce_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QVariant>("inForce");

    QTest::addRow("points kept") << "SamplePoints" << QByteArray("250") << QVariant(250);
    QTest::addRow("points zero") << "SamplePoints" << QByteArray("0") << QVariant(10000);
    QTest::addRow("points negative") << "SamplePoints" << QByteArray("-1") << QVariant(10000);
    QTest::addRow("points overflowing")
        << "SamplePoints" << QByteArray("99999999999999999999") << QVariant(10000);
    QTest::addRow("points letters") << "SamplePoints" << QByteArray("lots") << QVariant(10000);
    QTest::addRow("rate largest") << "SampleRate" << QByteArray("2147483647") << QVariant(INT_MAX);
    QTest::addRow("rate negative") << "SampleRate" << QByteArray("-5") << QVariant(0);
    QTest::addRow("infinite true") << "Infinite" << QByteArray("true") << QVariant(true);
    QTest::addRow("infinite junk") << "Infinite" << QByteArray("lots") << QVariant(false);
    QTest::addRow("skip repeat 1") << "SkipRepeat" << QByteArray("1") << QVariant(true);
    QTest::addRow("port type LAN") << "PortType" << QByteArray("1") << QVariant(1);
    QTest::addRow("port type huge") << "PortType" << QByteArray("2147483647") << QVariant(0);
    QTest::addRow("port type negative") << "PortType" << QByteArray("-1") << QVariant(0);
    QTest::addRow("IPv4 kept") << "IP" << QByteArray("10.0.0.7") << QVariant("10.0.0.7");
    QTest::addRow("host name kept") << "IP" << QByteArray("meter-3.lab") << QVariant("meter-3.lab");
    QTest::addRow("IPv6 kept") << "IP" << QByteArray("\"fe80::1\"") << QVariant("fe80::1");
    QTest::addRow("address junk") << "IP" << QByteArray("bad host!") << QVariant("");
    QTest::addRow("baud kept") << "RS232BaudRate" << QByteArray("4800") << QVariant(4800);
    QTest::addRow("baud negative") << "RS232BaudRate" << QByteArray("-5") << QVariant(9600);
    QTest::addRow("baud written as unsigned -5")
        << "RS232BaudRate" << QByteArray("4294967291") << QVariant(9600);
    QTest::addRow("parity even") << "RS232Parity" << QByteArray("2") << QVariant(2);
    QTest::addRow("parity unknown") << "RS232Parity" << QByteArray("7") << QVariant(0);
    QTest::addRow("stop bits two") << "RS232StopBit" << QByteArray("20") << QVariant(20);
    QTest::addRow("stop bits code 1") << "RS232StopBit" << QByteArray("1") << QVariant(10);
    QTest::addRow("port with control characters")
        << "RS232Port" << QByteArray("tty\\x1b[2J") << QVariant("");
    QTest::addRow("language CN") << "Language" << QByteArray("CN") << QVariant("CN");
    QTest::addRow("language cn") << "Language" << QByteArray("cn") << QVariant("EN");
    QTest::addRow("language binary") << "Language" << QByteArray("\\x1\\x2\\x3") << QVariant("EN");
    QTest::addRow("reconnect junk")
        << "ReconnectAutomatically" << QByteArray("yes") << QVariant(false);
}

void TstOptionsBinding::fileValueInForce()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, raw);
    QFETCH(QVariant, inForce);
    const QString path = dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Options]\n" + key.toLatin1() + "=" + raw + "\n");
    file.close();

    const StoredOptions read = OptionsFile::read(path);
    QCOMPARE(field(read, key), inForce);
    // Through the driver, as the window keeps it, and back into the file: the file then holds
    // what was in force, and reads back the same.
    Zerlin driver;
    OptionsBinding::toDriver(read, driver);
    StoredOptions kept = read;
    OptionsBinding::fromDriver(driver, &kept);
    QCOMPARE(field(kept, key), inForce);
    QVERIFY(OptionsFile::write(path, kept));
    QCOMPARE(field(OptionsFile::read(path), key), inForce);
    QSettings written(path, QSettings::IniFormat);
    if (inForce.type() == QVariant::Int && key != QLatin1String("ReconnectAutomatically"))
        QCOMPARE(written.value("Options/" + key).toString(), QString::number(inForce.toInt()));
}

void TstOptionsBinding::firstStartDefaultsRecordIntoLiveTable()
{
    const StoredOptions o = OptionsFile::read(dir.filePath(QStringLiteral("none.ini")));
    // A reading enters its data set (and so the Live table and the chart) unless the set
    // already holds samplePoints readings with infinite off.
    QVERIFY(o.infinite || o.samplePoints > 0);
    QCOMPARE(o.samplePoints, 10000);
    QCOMPARE(o.sampleRate, 0);
    QCOMPARE(o.rs232BaudRate, 9600);
    QCOMPARE(o.rs232StopBit, 10);
    QCOMPARE(o.language, QStringLiteral("EN"));
}

void TstOptionsBinding::driverRoundTrip()
{
    StoredOptions o;
    o.samplePoints = 250;
    o.infinite = true;
    o.sampleRate = 500;
    o.skipRepeat = true;
    o.ip = QStringLiteral("meter.lab");
    o.rs232Port = QStringLiteral("/dev/ttyUSB3");
    o.rs232BaudRate = 57600;
    o.rs232Parity = 2;
    o.rs232StopBit = 20;
    Zerlin driver;
    OptionsBinding::toDriver(o, driver);
    QCOMPARE(driver.samplePoints(), 250);
    QVERIFY(driver.isInfinite());
    QCOMPARE(driver.sampleRate(), 500);
    QVERIFY(driver.isSkipRepeat());
    QCOMPARE(driver.ip(), QStringLiteral("meter.lab"));
    QCOMPARE(driver.serialSettings().port, QStringLiteral("/dev/ttyUSB3"));
    QCOMPARE(driver.serialSettings().baudRate, 57600);
    QCOMPARE(driver.serialSettings().parity, 2);
    QCOMPARE(driver.serialSettings().stopBits, 20);
    StoredOptions back;
    OptionsBinding::fromDriver(driver, &back);
    for (const char *key : {"SamplePoints", "Infinite", "SampleRate", "SkipRepeat", "IP",
                            "RS232Port", "RS232BaudRate", "RS232Parity", "RS232StopBit"})
        QCOMPARE(field(back, key), field(o, key));
}

void TstOptionsBinding::dialogUnchangedChangesNothing_data()
{
    QTest::addColumn<int>("samplePoints");
    QTest::addColumn<bool>("infinite");
    QTest::addColumn<QString>("language");
    QTest::addRow("first start") << 10000 << false << "EN";
    QTest::addRow("infinite, Chinese") << 77 << true << "CN";
    QTest::addRow("one point") << 1 << false << "EN";
}

void TstOptionsBinding::dialogUnchangedChangesNothing()
{
    QFETCH(int, samplePoints);
    QFETCH(bool, infinite);
    QFETCH(QString, language);
    StoredOptions o;
    o.samplePoints = samplePoints;
    o.infinite = infinite;
    o.language = language;
    o.sampleRate = 15000;
    o.reconnect = true;
    o.logFile = QStringLiteral("/tmp/log.csv");
    OptionDialog dlg;
    OptionsBinding::toDialog(o, dlg);
    QCOMPARE(dlg.sbSamplePoints->isEnabled(), !infinite);
    const StoredOptions after = OptionsBinding::fromDialog(dlg, o);
    for (const char *key : {"SamplePoints", "Infinite", "SampleRate", "SkipRepeat", "Language",
                            "ReconnectAutomatically", "LogReadings", "LogFile"})
        QCOMPARE(field(after, key), field(o, key));
    QVERIFY(!OptionsBinding::needsRestart(o, after));
}

void TstOptionsBinding::restartOnlyForLanguage_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("restart");
    QTest::addRow("language") << "Language" << QVariant("CN") << true;
    QTest::addRow("sample points") << "SamplePoints" << QVariant(5) << false;
    QTest::addRow("sample rate") << "SampleRate" << QVariant(200) << false;
    QTest::addRow("infinite") << "Infinite" << QVariant(true) << false;
    QTest::addRow("log file") << "LogFile" << QVariant("/tmp/x.csv") << false;
}

void TstOptionsBinding::restartOnlyForLanguage()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(bool, restart);
    StoredOptions before;
    before.language = QString(); // as a window that never read a file
    StoredOptions after = before;
    after.language = QStringLiteral("EN");
    QVERIFY(!OptionsBinding::needsRestart(before, after));
    if (key == "Language")
        after.language = value.toString();
    else if (key == "SamplePoints")
        after.samplePoints = value.toInt();
    else if (key == "SampleRate")
        after.sampleRate = value.toInt();
    else if (key == "Infinite")
        after.infinite = value.toBool();
    else
        after.logFile = value.toString();
    QCOMPARE(OptionsBinding::needsRestart(before, after), restart);
}

QTEST_MAIN(TstOptionsBinding)
#include "tst_optionsbinding.moc"
