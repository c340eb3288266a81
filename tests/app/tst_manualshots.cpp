#include "ChineseCatalogue.h"
#include "DMMChart.h"
#include "DMMModelAll.h"
#include "OptionDialog.h"
#include "SimProcess.h"
#include "StatisticsDock.h"
#include "TestSupport.h"
#include "TrafficConsole.h"
#include "Widget.h"
#include "Zerlin.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

// The real window, connected to the simulated meter over its serial line, in English and
// in Chinese: what the user manual shows. The readings must reach the LCD, the keys, the
// tables and the chart, and the Chinese window must speak Chinese. With ZERLIN_MANUAL_SHOTS
// set to a folder (docs/manual/images), the pictures of the manual are written there.
// Beyond the connected window: the chart fitted with two cursors beside the statistics of
// their span, the Options dialog with a limit alarm, the window in alarm and the traffic
// console; each picture is taken once the window shows what the manual says of it.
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

// The texts the chart drew of one kind.
QStringList drawn(DMMChart *chart, DrawnText::Kind kind)
{
    QStringList texts;
    for (const DrawnText &t : chart->drawnTexts()) {
        if (t.kind == kind)
            texts << t.text;
    }
    return texts;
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
    // What the newer pictures show, in the window's language: the chart menu's Fit, the
    // statistics of a span (%1 set, %2 and %3 the first and last reading), the status bar
    // in alarm and the console's Pause.
    QTest::addColumn<QString>("fitText");
    QTest::addColumn<QString>("spanCaption");
    QTest::addColumn<QString>("alarmText");
    QTest::addColumn<QString>("pauseText");
    QTest::addColumn<QString>("msText");
    QTest::addRow("English") << false << "Connect"
                             << "OK"
                             << "Fit"
                             << "%1, readings %2 to %3"
                             << "Alarm: DCV_V "
                             << "Pause"
                             << " ms)";
    QTest::addRow("Chinese") << true << QString::fromUtf8("连接") << QString::fromUtf8("确定")
                             << QString::fromUtf8("适配")
                             << QString::fromUtf8("%1，第 %2 至 %3 个读数")
                             << QString::fromUtf8("报警：DCV_V ") << QString::fromUtf8("暂停")
                             << QString::fromUtf8(" 毫秒)");
}

void TstManualShots::connectedWindow()
{
    QFETCH(bool, chinese);
    QFETCH(QString, connectText);
    QFETCH(QString, okText);
    QFETCH(QString, fitText);
    QFETCH(QString, spanCaption);
    QFETCH(QString, alarmText);
    QFETCH(QString, pauseText);
    QFETCH(QString, msText);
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

    // Statistics beside the chart fitted to its readings, zoomed in with the wheel to the
    // newest few hundred, of the span between two cursors placed with Shift+click; the
    // readout under the pointer gone, as it goes by itself. A wider window, so that the
    // cursors' labels stand clear of their readouts.
    QTRY_VERIFY_WITH_TIMEOUT(!chart->isIndicatorVisible(), 10000);
    const int narrowChart = chart->width();
    w.resize(1400, 760);
    QTRY_VERIFY(chart->width() > narrowChart);
    auto *statistics = w.findChild<StatisticsDock *>(QStringLiteral("dwStatistics"));
    QVERIFY(statistics);
    const int chartHeight = chart->height();
    w.findChild<QAction *>(QStringLiteral("actionStatistics"))->trigger();
    // Laid out: the figures took their room under the chart.
    QTRY_VERIFY(statistics->isVisible() && chart->height() < chartHeight);
    std::unique_ptr<QMenu> menu(chart->createContextMenu(plot.center()));
    QAction *fit = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == fitText)
            fit = action;
    }
    QVERIFY2(fit, qPrintable(fitText));
    fit->trigger();
    const QRect fitted = chart->getPlotRect();
    QTRY_VERIFY_WITH_TIMEOUT(chart->getLines().first()->count() > 1500, 30000);
    const int readings = chart->getLines().first()->count();
    // Twelve notches away from the user at the right edge: 0.8^12 of the readings, the newest.
    const QPoint edge(fitted.right() - 1, fitted.center().y());
    QWheelEvent wheel(edge, chart->mapToGlobal(edge), QPoint(), QPoint(0, 12 * 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &wheel);
    QVERIFY(chart->isZoomed());
    QVERIFY(chart->shownLastIndex() - chart->shownFirstIndex() < readings / 10);
    // Drawn, as the screen would before the next click lands.
    chart->picture();
    const QRect zoomedPlot = chart->getPlotRect();
    for (int tenth : {2, 5})
        QTest::mouseClick(
            chart, Qt::LeftButton, Qt::ShiftModifier,
            QPoint(zoomedPlot.left() + zoomedPlot.width() * tenth / 10, zoomedPlot.center().y()));
    const int first = qMin(chart->cursorIndex(0), chart->cursorIndex(1));
    const int last = qMax(chart->cursorIndex(0), chart->cursorIndex(1));
    QVERIFY(first >= 0 && last > first);
    QCOMPARE(drawn(chart, DrawnText::CursorLabel), (QStringList{"A", "B"}));
    const QStringList readouts = drawn(chart, DrawnText::CursorReadout);
    QCOMPARE(readouts.size(), 3);
    QVERIFY2(readouts.at(2).startsWith(QString::fromUtf8("Δt ")), qPrintable(readouts.at(2)));
    auto *caption = statistics->findChild<QLabel *>(QStringLiteral("lblStatisticsSet"));
    QTRY_COMPARE(caption->text(), spanCaption.arg("DCV_V").arg(first + 1).arg(last + 1));
    QCOMPARE(statistics->findChild<QLabel *>(QStringLiteral("lblStat0"))->text(),
             QString::number(last - first + 1));
    QCOMPARE(chart->getValueAxis().mode, ValueAxis::Mode::FitData);
    const QRect chartAndFigures = w.findChild<QDockWidget *>(QStringLiteral("dwChart"))
                                      ->geometry()
                                      .united(statistics->geometry());
    save(w.grab(chartAndFigures), QStringLiteral("statistics"), suffix);

    // The usual size again for the rest.
    const int wideChart = chart->width();
    w.resize(1100, 640);
    QTRY_VERIFY(chart->width() < wideChart);

    // A limit alarm set in the Options dialog: Add offers the data set recorded.
    QString bandSet;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<OptionDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->btnAddAlarm->click();
        const int row = dialog->tblAlarms->rowCount() - 1;
        bandSet = dialog->tblAlarms->item(row, 0)->text();
        dialog->tblAlarms->item(row, 1)->setText(QStringLiteral("0.9"));
        dialog->tblAlarms->item(row, 2)->setText(QStringLiteral("1.5"));
        dialog->tblAlarms->setCurrentCell(row, 2);
        save(dialog->grab(), QStringLiteral("options"), suffix);
        auto *group = dialog->findChild<QGroupBox *>(QStringLiteral("gbAlarms"));
        save(group->grab(), QStringLiteral("alarms"), suffix);
        dialog->btnOk->click();
    });
    w.findChild<QAction *>(QStringLiteral("actionOption"))->trigger();
    QCOMPARE(bandSet, QStringLiteral("DCV_V"));

    // The window at an alarm: the LCD value in the alarm colour, the status bar saying why.
    auto *alarmState = w.findChild<QLabel *>(QStringLiteral("lblAlarmState"));
    QTRY_VERIFY_WITH_TIMEOUT(
        lcd->property("alarm").toBool() && alarmState->text().startsWith(alarmText), 30000);
    save(w.grab(), QStringLiteral("alarm"), suffix);

    // The traffic console in place of the statistics: commands and the meter's replies.
    statistics->toggleViewAction()->trigger();
    w.findChild<QAction *>(QStringLiteral("actionTraffic"))->trigger();
    auto *console = w.findChild<TrafficConsole *>(QStringLiteral("dwTraffic"));
    QVERIFY(console);
    auto *lines = console->findChild<QPlainTextEdit *>(QStringLiteral("edtTraffic"));
    QTRY_VERIFY(lines->blockCount() > 40);
    // As tall as a user would drag it, to read a few exchanges, in a taller window.
    w.resize(1100, 860);
    QTRY_VERIFY(w.height() == 860);
    w.resizeDocks({console}, {260}, Qt::Vertical);
    QTRY_VERIFY2(lines->height() > 150, qPrintable(QString::number(lines->height())));
    QTRY_VERIFY(lines->toPlainText().contains(QStringLiteral("> READ?\\n")));
    QVERIFY(lines->toPlainText().contains(msText));
    auto *pause = console->findChild<QCheckBox *>(QStringLiteral("cbTrafficPause"));
    QCOMPARE(pause->text(), pauseText);
    // Paused, so that the picture holds still and ends with whole lines.
    pause->setChecked(true);
    save(console->grab(), QStringLiteral("traffic"), suffix);
}

QTEST_MAIN(TstManualShots)
#include "tst_manualshots.moc"
