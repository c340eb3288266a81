#include "ChineseCatalogue.h"
#include "DMMChart.h"
#include "DMMModelAll.h"
#include "SimProcess.h"
#include "TestSupport.h"
#include "Widget.h"
#include "Zerlin.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

// The real window, connected to the simulated meter over its serial line, in English and
// in Chinese: what the user manual shows. The readings must reach the LCD, the keys, the
// tables and the chart, and the Chinese window must speak Chinese. With ZERLIN_MANUAL_SHOTS
// set to a folder (docs/manual/images), the pictures of the manual are written there.
class TstManualShots : public QObject
{
    Q_OBJECT

private slots:
    void connectedWindow_data();
    void connectedWindow();
};

namespace {

void save(const QPixmap &picture, const QString &name, const QString &suffix)
{
    const QString dir = qEnvironmentVariable("ZERLIN_MANUAL_SHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QVERIFY(picture.save(QDir(dir).filePath(name + suffix + QStringLiteral(".png"))));
}

void hover(QWidget *widget, const QPoint &at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

void TstManualShots::connectedWindow_data()
{
    QTest::addColumn<bool>("chinese");
    // In the window's language: one of our texts and one of Qt's standard buttons.
    QTest::addColumn<QString>("connectText");
    QTest::addColumn<QString>("okText");
    QTest::addRow("English") << false << "Connect"
                             << "OK";
    QTest::addRow("Chinese") << true << QString::fromUtf8("连接") << QString::fromUtf8("确定");
}

void TstManualShots::connectedWindow()
{
    QFETCH(bool, chinese);
    QFETCH(QString, connectText);
    QFETCH(QString, okText);
    const QString suffix = chinese ? QStringLiteral("-cn") : QString();

    ChineseCatalogue cn(chinese);
    QVERIFY2(cn.isInstalled(), qPrintable(cn.error()));
    const QLocale previousLocale;
    if (chinese)
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto restore = qScopeGuard([&] { QLocale::setDefault(previousLocale); });

    SimProcess sim;
    QVERIFY(sim.startWithPty({QStringLiteral("--no-vxi11"), QStringLiteral("--seed"),
                              QStringLiteral("7"), QStringLiteral("--signal"),
                              QStringLiteral("VOLT:DC=sine:level=1.2,amp=0.4,period=60,"
                                             "noise=0.002")}));
    QTemporaryDir dir;
    const QString options = dir.filePath(QStringLiteral("options.ini"));
    {
        QSettings settings(options, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Options"));
        settings.setValue(QStringLiteral("PortType"), 2);
        settings.setValue(QStringLiteral("RS232Port"), sim.ptyLink);
        settings.setValue(QStringLiteral("RS232BaudRate"), 115200u);
        settings.setValue(QStringLiteral("RS232Parity"), 0u);
        settings.setValue(QStringLiteral("RS232StopBit"), 10u);
        settings.setValue(QStringLiteral("Infinite"), true);
    }

    Widget w;
    w.optionsPath = options;
    w.show();
    // The size of the window on a usual desktop, whatever the offscreen screen's size.
    w.setWindowState(Qt::WindowNoState);
    w.resize(1100, 640);
    auto disconnect = qScopeGuard([&] { w.driver->close(); });

    // The connection dialog as the user sees it, then OK.
    QString okShown;
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *box
            = modal ? modal->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox")) : nullptr;
        if (!box)
            return;
        save(modal->grab(), QStringLiteral("connect"), suffix);
        okShown = box->button(QDialogButtonBox::Ok)->text();
        box->button(QDialogButtonBox::Ok)->click();
    });
    w.findChild<QAction *>(QStringLiteral("actionConnect"))->trigger();
    QVERIFY(w.driver->isOpen());
    QCOMPARE(okShown, okText);

    auto *lcd = w.findChild<QLineEdit *>(QStringLiteral("edtLCD"));
    QTRY_VERIFY_WITH_TIMEOUT(w.allModel->rowCount() >= 80, 30000);
    QTRY_VERIFY(lcd->text().startsWith(QLatin1Char('+')));
    QCOMPARE(w.findChild<QAction *>(QStringLiteral("actionConnect"))->text(), connectText);
    save(w.grab(), QStringLiteral("window"), suffix);

    // The readout of a reading under the pointer.
    DMMChart *chart = w.chart;
    const QRect plot = chart->getPlotRect();
    hover(chart, QPoint(plot.left() + plot.width() * 6 / 10, plot.center().y()));
    QTRY_VERIFY(chart->getIndicatorIndex() >= 0);
    save(chart->grab(), QStringLiteral("chart"), suffix);
}

QTEST_MAIN(TstManualShots)
#include "tst_manualshots.moc"
