#include "TestSupport.h"

#include <QRegularExpression>
#include <QtTest>

// Every text the code passes through the translator has a finished Chinese translation in
// translations/CN.ts, and the catalogue holds no text that the code no longer has. lupdate
// brings a copy of the catalogue up to date with the code; what it marks tells the rest.
// (Qt's own texts come from Qt's catalogue, merged in at build time, not from CN.ts.)
namespace {

// A translation that still holds an English word. Names that stay as they are in Chinese
// texts (units, link kinds, sensor and thermocouple letters, numbers) are no English words.
bool isLeftInEnglish(const QString &translation)
{
    static const QStringList kept
        = {"USB", "LAN", "RS232",  "IP", "dB",  "dBm",  "mA",  "R0",  "RTD",
           "mV",  "V",   "Hz",     "DC", "AC",  "PNG",  "CSV", "PDF", "SCPI",
           "VXI", "LXI", "Zerlin", "NO", "csv", "xlsx", "png", "txt"};
    static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z0-9]+"));
    auto it = word.globalMatch(translation);
    while (it.hasNext()) {
        const QString w = it.next().captured();
        if (!kept.contains(w))
            return true;
    }
    return false;
}

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void catalogueMatchesCode_data();
    void catalogueMatchesCode();

private:
    QTemporaryDir work;
    QStringList untranslated;
    QStringList unused;
    QStringList misspelt;
    QStringList leftInEnglish;
};

void TestCatalogue::initTestCase()
{
    QVERIFY(work.isValid());
    const QString lupdate = qEnvironmentVariable("ZERLIN_LUPDATE");
    const QStringList dirs = qEnvironmentVariable("ZERLIN_TRANSLATED_DIRS")
                                 .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QVERIFY2(!lupdate.isEmpty() && !dirs.isEmpty(), "run through CTest");

    const QString copy = work.filePath(QStringLiteral("CN.ts"));
    QVERIFY(QFile::copy(TestSupport::sourceDir() + QStringLiteral("/translations/CN.ts"), copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::WriteOwner);

    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(lupdate, QStringList{QStringLiteral("-locations"), QStringLiteral("none")} + dirs
                         + QStringList{QStringLiteral("-ts"), copy});
    QVERIFY(p.waitForFinished(120000));
    QVERIFY2(p.exitCode() == 0, p.readAll().constData());

    QFile file(copy);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QStringLiteral("type")).toString();
            const QString text = xml.readElementText();
            const QString what = context + QStringLiteral(": \"") + source + QLatin1Char('"');
            if (type == QLatin1String("vanished") || type == QLatin1String("obsolete"))
                unused << what;
            else if (type == QLatin1String("unfinished") || text.trimmed().isEmpty())
                untranslated << what;
            else if (isLeftInEnglish(text))
                leftInEnglish << what + QStringLiteral(" -> \"") + text + QLatin1Char('"');
            static const QRegularExpression misspellings(
                QStringLiteral("Prode|Resisit|Relatively|\\bdb\\b"));
            if (type != QLatin1String("vanished") && type != QLatin1String("obsolete")
                && source.contains(misspellings))
                misspelt << what;
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

void TestCatalogue::catalogueMatchesCode_data()
{
    QTest::addColumn<QStringList>("problems");
    QTest::addRow("texts without a finished translation") << untranslated;
    QTest::addRow("translations of texts the code no longer has") << unused;
    QTest::addRow("English texts with misspellings") << misspelt;
    QTest::addRow("Chinese texts left in English") << leftInEnglish;
}

void TestCatalogue::catalogueMatchesCode()
{
    QFETCH(QStringList, problems);
    QVERIFY2(problems.isEmpty(),
             qPrintable(QStringLiteral("\n  ") + problems.join(QStringLiteral("\n  "))
                        + QStringLiteral("\n(run lupdate on the sources into translations/CN.ts "
                                         "and translate)")));
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
