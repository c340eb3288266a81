/*
 * Checks the main window on its own, with no meter connected: its placement, its named objects,
 * actions, toolbars and menus, its docks, and how its tables, LCD and chart keep up with readings.
 * Where readings are needed, the tests build DmmData objects and pass them straight to
 * slotDisplay(), using a function taken from the driver's own list. Objects are looked up by name
 * with findChild(), so renaming one in the form breaks the tests that use it. A test builds its
 * own Widget, and those that set an options path do so before show() and point it into a temporary
 * folder.
 */
#include "Widget.h"

#include "DMMModel.h"
#include "DmmData.h"
#include "RecordFormat.h"
#include "Zerlin.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QElapsedTimer>
#include <QScreen>

#include <QtTest>
#include <QAction>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>

// The main window as it stands after construction, its dock commands and close.
class TestWidget : public QObject
{
    Q_OBJECT

private slots:
    void placementFollowsDesktopSize_data();
    void placementFollowsDesktopSize();

    void formHasEveryNamedObject_data();
    void formHasEveryNamedObject();
    void actionsAfterConstruction_data();
    void actionsAfterConstruction();
    void toolbarsHoldTheirActionsInOrder();
    void menusHoldTheirActionsInOrder();
    void titleIconAndStartState();
    void windowsMenuShowsDockVisibility();
    void closeHidesTheWindow();
    void recordColumnsShowTheirTexts();
    void tablesFollowNewestRowOnlyAtBottom_data();
    void tablesFollowNewestRowOnlyAtBottom();
    void lcdAndChartStayPaintedAtFullRate();
};

void TestWidget::placementFollowsDesktopSize_data()
{
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<QRect>("geometry");

    // The margins are shared evenly: (1024 - 1000) / 2 = 12 and (768 - 600) / 2 = 84. A desktop of
    // exactly the window's size still counts as large enough and gives margins of zero.
    QTest::addRow("1024x768 centres") << QSize(1024, 768) << false << QRect(12, 84, 1000, 600);
    QTest::addRow("exactly 1000x600") << QSize(1000, 600) << false << QRect(0, 0, 1000, 600);
    // Half of 921 is taken as 460 and half of 481 as 240.
    QTest::addRow("odd margins round down") << QSize(1921, 1081) << false << QRect(460, 240, 1000, 600);
    // Being short in one direction is enough to maximise. The empty rectangle in these rows is
    // never compared.
    QTest::addRow("800x600 maximises") << QSize(800, 600) << true << QRect();
    QTest::addRow("one pixel short in height") << QSize(1280, 599) << true << QRect();
    QTest::addRow("one pixel short in width") << QSize(999, 800) << true << QRect();
}

void TestWidget::placementFollowsDesktopSize()
{
    QFETCH(QSize, desktop);
    // The placement is worked out from two numbers without a window, so desktop sizes can be
    // tested that the test machine does not have.
    const WindowPlacement p = initialWindowPlacement(desktop.width(), desktop.height());
    QTEST(p.maximised, "maximised");
    if (!p.maximised)
        QTEST(p.geometry, "geometry");
}

void TestWidget::formHasEveryNamedObject_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    // Pairs of object name and class. Of the function buttons only the first and the last are
    // listed; titleIconAndStartState() goes through all six.
    const QList<QPair<const char *, const char *>> objects = {
        {"menuBar", "QMenuBar"}, {"mainToolBar", "QToolBar"}, {"tb2", "QToolBar"},
        {"statusBar", "QStatusBar"}, {"dwChart", "QDockWidget"}, {"tbChart", "QToolBar"},
        {"chart", "DMMChart"}, {"dwLCD", "QDockWidget"}, {"frameHeader", "QFrame"},
        {"lblH1", "QLabel"}, {"lblH2", "QLabel"}, {"lblH3", "QLabel"}, {"lblH4", "QLabel"},
        {"lblH5", "QLabel"}, {"edtLCD", "QLineEdit"}, {"lblUnit", "QLabel"}, {"label", "QLabel"},
        {"lblFreq", "QLabel"}, {"lblFreqUnit", "QLabel"}, {"lcdMathParam", "QLabel"},
        {"frameFooter", "QFrame"}, {"btnFun1", "QPushButton"}, {"btnFun6", "QPushButton"},
        {"dwRecord", "QDockWidget"}, {"tabWidget", "QTabWidget"}, {"tbRecord", "QToolBar"},
        {"tv", "QTableView"}, {"tbRecord_2", "QToolBar"}, {"tvAll", "QTableView"},
    };
    for (const auto &o : objects)
        QTest::newRow(o.first) << QString(o.first) << QString(o.second);
}

void TestWidget::formHasEveryNamedObject()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    Widget w;
    // Searched as a plain QObject, so an object of the wrong class is still found and the next
    // check can name the class it really has.
    QObject *o = w.findChild<QObject *>(name);
    QVERIFY2(o, qPrintable(name));
    // inherits() also accepts derived classes, so a control may be replaced by a subclass without
    // touching the table.
    QVERIFY2(o->inherits(className.toLatin1()), o->metaObject()->className());
}

void TestWidget::actionsAfterConstruction_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("hasIcon");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("enabled");

    // The values follow the columns: text, tool tip, icon, checkable, enabled. Where a text holds
    // a mnemonic, as in "&Disconnect", the tool tip is expected without the ampersand.
    QTest::newRow("actionConnect") << "actionConnect" << "Connect" << "Connect" << true << false << true;
    // Disconnect and Pause are the two that start disabled, as there is no connection yet to end
    // or to pause.
    QTest::newRow("actionDisconnect") << "actionDisconnect" << "&Disconnect" << "Disconnect" << true << false << false;
    QTest::newRow("actionOption") << "actionOption" << "&Options" << "Options" << true << false << true;
    QTest::newRow("actionClose") << "actionClose" << "C&lose" << "Close" << true << false << true;
    QTest::newRow("actionLCD") << "actionLCD" << "LCD" << "LCD" << false << true << true;
    QTest::newRow("actionRecord") << "actionRecord" << "Record" << "Record" << false << true << true;
    QTest::newRow("actionChart") << "actionChart" << "Chart" << "Chart" << true << true << true;
    QTest::newRow("actionDocumentation") << "actionDocumentation" << "D&ocumentation" << "Documentation" << true << false << true;
    QTest::newRow("actionDelete") << "actionDelete" << "Delete" << "Delete" << true << false << true;
    QTest::newRow("actionPrint") << "actionPrint" << "Print" << "Print" << true << false << true;
    QTest::newRow("actionExportFile") << "actionExportFile" << "Export" << "Export the records to a file" << true << false << true;
    QTest::newRow("actionExportPic") << "actionExportPic" << "Export" << "Export the chart to a picture" << true << false << true;
    QTest::newRow("actionFunction") << "actionFunction" << "Function" << "Function" << true << false << true;
    QTest::newRow("actionMath") << "actionMath" << "Math" << "Math" << true << false << true;
    QTest::newRow("actionPause") << "actionPause" << "Pause" << "Pause" << true << true << false;
    QTest::newRow("actionDeleteAll") << "actionDeleteAll" << "Delete" << "Delete" << true << false << true;
    QTest::newRow("actionPrintAll") << "actionPrintAll" << "Print" << "Print" << true << false << true;
    QTest::newRow("actionExportFileAll") << "actionExportFileAll" << "Export" << "Export" << true << false << true;
}

void TestWidget::actionsAfterConstruction()
{
    QFETCH(QString, name);
    Widget w;
    auto *a = w.findChild<QAction *>(name);
    QVERIFY(a);
    QTEST(a->text(), "text");
    QTEST(a->toolTip(), "toolTip");
    // Only the presence of an icon is checked, not which picture it is.
    QTEST(!a->icon().isNull(), "hasIcon");
    QTEST(a->isCheckable(), "checkable");
    QTEST(a->isEnabled(), "enabled");
}

static QStringList actionNames(const QList<QAction *> &actions)
{
    QStringList names;
    // Separators have no useful name and are written as "|", so a comparison also fixes where they
    // stand. The order is that of the toolbar or menu.
    for (QAction *a : actions)
        names << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    return names;
}

void TestWidget::toolbarsHoldTheirActionsInOrder()
{
    Widget w;
    auto bar = [&](const char *name) { return actionNames(w.findChild<QToolBar *>(name)->actions()); };
    QCOMPARE(bar("mainToolBar"), QStringList({"actionConnect", "actionDisconnect", "actionPause", "|",
                                              "actionOption", "actionClose"}));
    QCOMPARE(bar("tb2"), QStringList({"actionFunction", "actionMath"}));
    // actionDelete is expected in the chart's bar and in the record bar alike, while the bar of
    // the All table has three actions of its own.
    QCOMPARE(bar("tbChart"), QStringList({"actionDelete", "actionExportPic"}));
    QCOMPARE(bar("tbRecord"), QStringList({"actionDelete", "actionPrint", "actionExportFile"}));
    QCOMPARE(bar("tbRecord_2"), QStringList({"actionDeleteAll", "actionPrintAll", "actionExportFileAll"}));

    auto *main = w.findChild<QToolBar *>("mainToolBar");
    QCOMPARE(main->windowTitle(), QString("Toolbar1"));
    QCOMPARE(main->iconSize(), QSize(24, 24));
    QCOMPARE(main->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(w.toolBarArea(main), Qt::TopToolBarArea);
    auto *chartBar = w.findChild<QToolBar *>("tbChart");
    QCOMPARE(chartBar->iconSize(), QSize(32, 16));
    QVERIFY(!chartBar->isMovable());
}

void TestWidget::menusHoldTheirActionsInOrder()
{
    Widget w;
    const QList<QAction *> menus = w.menuBar()->actions();
    // The positions matter beyond this test: windowsMenuShowsDockVisibility() takes the menu at
    // index 1, so a menu inserted before it would break that test as well.
    QCOMPARE(menus.size(), 3);
    QCOMPARE(menus.at(0)->text(), QString("File"));
    QCOMPARE(menus.at(1)->text(), QString("Windows"));
    QCOMPARE(menus.at(2)->text(), QString("Help"));
    // actionOpenLog here, and actionStatistics and actionTraffic in the next menu, are covered by
    // their place in the menu alone; actionsAfterConstruction_data() has no rows for them.
    QCOMPARE(actionNames(menus.at(0)->menu()->actions()),
             QStringList({"actionConnect", "actionDisconnect", "actionOpenLog", "actionOption",
                          "actionClose"}));
    QCOMPARE(actionNames(menus.at(1)->menu()->actions()),
             QStringList({"actionLCD", "actionRecord", "actionChart", "actionStatistics",
                          "actionTraffic"}));
    QCOMPARE(actionNames(menus.at(2)->menu()->actions()), QStringList({"actionDocumentation"}));

    // There is no About entry anywhere.
    for (QAction *a : w.findChildren<QAction *>())
        QVERIFY2(!a->text().contains("About", Qt::CaseInsensitive), qPrintable(a->text()));
}

void TestWidget::titleIconAndStartState()
{
    Widget w;
    QCOMPARE(w.windowTitle(), QString("Zerlin v1.09"));
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(w.objectName(), QString("Widget"));
    // The window has no central widget; the docks checked below share its area, with the LCD and
    // the records on the left and the chart on the right.
    QVERIFY(!w.centralWidget());
    QVERIFY(w.isDockNestingEnabled());
    QCOMPARE(w.language, QString("EN"));
    QCOMPARE(w.findChild<QLineEdit *>("edtLCD")->text(), QString("--------"));
    QVERIFY(!w.findChild<QWidget *>("frameFooter")->isEnabled());
    QVERIFY(!w.findChild<QToolBar *>("tb2")->isEnabled());
    // isHidden() and not isVisible(): this window is never shown, so isVisible() would be false
    // for every child, while isHidden() tells whether this one was hidden on purpose.
    QVERIFY(w.findChild<QWidget *>("lcdMathParam")->isHidden());
    QCOMPARE(w.dockWidgetArea(w.findChild<QDockWidget *>("dwLCD")), Qt::LeftDockWidgetArea);
    QCOMPARE(w.dockWidgetArea(w.findChild<QDockWidget *>("dwRecord")), Qt::LeftDockWidgetArea);
    QCOMPARE(w.dockWidgetArea(w.findChild<QDockWidget *>("dwChart")), Qt::RightDockWidgetArea);
    // The smallest height equals the largest one checked next, which is what fixes the height at
    // 220.
    QCOMPARE(w.findChild<QDockWidget *>("dwLCD")->minimumSize(), QSize(420, 220));
    // Its height is fixed; its width follows the record tables below it.
    QCOMPARE(w.findChild<QDockWidget *>("dwLCD")->maximumHeight(), 220);
    for (int i = 1; i <= 6; ++i)
        QVERIFY(w.findChild<QPushButton *>(QString("btnFun%1").arg(i))->text().isEmpty());
}

void TestWidget::windowsMenuShowsDockVisibility()
{
    Widget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *windowsMenu = w.menuBar()->actions().at(1)->menu();
    auto *actionChart = w.findChild<QAction *>("actionChart");
    auto *actionLCD = w.findChild<QAction *>("actionLCD");
    auto *dwChart = w.findChild<QDockWidget *>("dwChart");

    actionChart->trigger(); // hides the Chart dock
    QVERIFY(dwChart->isHidden());
    // The menu is not opened on screen, so the signal it would send just before opening is emitted
    // by hand. The check marks are compared only after it, the last moment at which they can be
    // matched to the docks.
    emit windowsMenu->aboutToShow();
    QVERIFY(!actionChart->isChecked());
    // Hiding the chart must leave the mark of the LCD dock as it was.
    QVERIFY(actionLCD->isChecked());

    actionChart->trigger(); // shows it again
    QVERIFY(!dwChart->isHidden());
    emit windowsMenu->aboutToShow();
    QVERIFY(actionChart->isChecked());
}

void TestWidget::closeHidesTheWindow()
{
    Widget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Goes through the action and not through close(), so the action's connection is tested along
    // with the result.
    w.findChild<QAction *>("actionClose")->trigger();
    QVERIFY(!w.isVisible());
}

void TestWidget::recordColumnsShowTheirTexts()
{
    QTemporaryDir dir;
    Widget w;
    w.optionsPath = dir.filePath("options.ini");
    // The first start on a desktop of 1024 x 768 (the test screen is smaller).
    w.setWindowState(Qt::WindowNoState);
    // The size the placement rule gives for such a desktop. The window state is cleared first
    // because a maximised window would not keep it.
    w.resize(1000, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *view = w.findChild<QTableView *>("tv");
    // The widths are measured in the view's own font, so the test holds whatever font the machine
    // provides.
    const QFontMetrics fm(view->font());
    // What an item view needs besides the text itself: its focus frame and a pixel each side.
    const int padding = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const QDateTime stamp = QDateTime::currentDateTime();
    // A million rows, a whole time stamp, the longest function name, a reading and a unit.
    const QStringList texts
        = {"1000000", stamp.toString(RecordFormat::timeFormat()), "Temp FRTD", "-1.234567", "mVDC",
           "200 mV"};
    for (int column = 0; column < texts.size(); ++column) {
        const QString what = QStringLiteral("column %1 \"%2\"").arg(column).arg(texts.at(column));
        // Column by column the widest expected text must fit with its padding. With a focus margin
        // of 2, for example, the padding is 2 * (2 + 1) = 6 pixels.
        QVERIFY2(view->columnWidth(column) >= fm.horizontalAdvance(texts.at(column)) + padding,
                 qPrintable(what));
        // The heading is measured in the header's font, which may differ from that of the cells.
        const QString heading = w.liveModel->headerData(column, Qt::Horizontal).toString();
        QVERIFY2(view->columnWidth(column)
                     >= view->horizontalHeader()->fontMetrics().horizontalAdvance(heading),
                 qPrintable(heading));
    }
    // At the window's first size every column is in view, the Time column not cut by the LCD.
    const int lastRight = view->columnViewportPosition(5) + view->columnWidth(5);
    // Column 5 is the last of the six. Its right edge is position plus width in viewport
    // coordinates; anything beyond the viewport's width would be reachable only by scrolling
    // sideways.
    QVERIFY2(lastRight <= view->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(lastRight).arg(view->viewport()->width())));
}

void TestWidget::tablesFollowNewestRowOnlyAtBottom_data()
{
    // A view and the index of its tab. The tab has to be in front, as a table on a hidden page is
    // not laid out and its scroll bar would say nothing.
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("tab");
    QTest::addRow("Live") << "tv" << 0;
    QTest::addRow("All") << "tvAll" << 1;
}

void TestWidget::tablesFollowNewestRowOnlyAtBottom()
{
    QFETCH(QString, table);
    QFETCH(int, tab);

    QTemporaryDir dir;
    Widget w;
    w.optionsPath = dir.filePath("options.ini");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The test feeds 380 readings in all and counts on finding a row for each of them, so the
    // recording must not end at a set number.
    w.driver->setInfinite(true);
    w.findChild<QTabWidget *>("tabWidget")->setCurrentIndex(tab);
    auto *view = w.findChild<QTableView *>(table);
    QScrollBar *bar = view->verticalScrollBar();
    // Found by its object name, which makes that name part of what the test depends on.
    auto *scrollTimer = w.findChild<QTimer *>("scrollTimer");
    QVERIFY(scrollTimer);
    const FunInfo *dcv = nullptr;
    for (const FunInfo *fi : w.driver->functions())
        if (fi->displayName == "DCV" && fi->range == 2)
            dcv = fi;
    // Runs on across the calls of feed(), so the values rise from 0 to 379 and a reading's value
    // equals its row number.
    int n = 0;
    auto feed = [&](int count) {
        // The spy is made before the first reading, so a timeout that follows the new rows cannot
        // be missed. Scrolling hangs on this timer and not on the single row, hence the wait for
        // it before the position is judged.
        QSignalSpy scrolled(scrollTimer, &QTimer::timeout);
        for (int i = 0; i < count; ++i, ++n) {
            auto *reading = new DmmData(QByteArray::number(n), dcv);
            reading->setText(QString::number(n));
            reading->setValue(n);
            reading->setTime(QDateTime::currentDateTime());
            w.slotDisplay(reading);
        }
        QVERIFY(scrolled.wait(2000));
        QCoreApplication::processEvents();
    };

    // Enough rows to overflow the view; without a scroll range the checks that follow would pass
    // for no reason.
    feed(300);
    QVERIFY(bar->maximum() > 0);
    QTRY_COMPARE(bar->value(), bar->maximum());

    // The user scrolls up to read older rows: new rows no longer pull the view down.
    bar->setValue(10);
    feed(40);
    // 300 rows and 40 more: the new readings did arrive, so an unmoved scroll bar means that the
    // view was left alone and not that nothing happened.
    QCOMPARE(view->model()->rowCount(), 340);
    QCOMPARE(bar->value(), 10);
    QVERIFY(bar->maximum() > 10);

    // Back at the bottom, the table follows the newest row again.
    bar->setValue(bar->maximum());
    // This makes 380 rows, so the newest has index 379.
    feed(40);
    QTRY_COMPARE(bar->value(), bar->maximum());
    // Looks two pixels above the lower edge of the viewport: the last row must really be on show
    // there, not just the scroll bar at its end.
    QCOMPARE(view->indexAt(QPoint(1, view->viewport()->height() - 2)).row(), 379);
}

void TestWidget::lcdAndChartStayPaintedAtFullRate()
{
    QTemporaryDir dir;
    Widget w;
    w.optionsPath = dir.filePath("options.ini");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.driver->setInfinite(true);
    auto *lcd = w.findChild<QLineEdit *>("edtLCD");
    auto *chart = w.findChild<QWidget *>("chart");
    const FunInfo *dcv = nullptr;
    for (const FunInfo *fi : w.driver->functions())
        if (fi->displayName == "DCV" && fi->range == 2)
            dcv = fi;
    // What the window shows is its backing store as flushed, not what a widget would draw.
    auto shares = [&](QWidget *widget, auto isWanted) {
        // The picture is taken from the screen, not by rendering the widget, because render()
        // would paint the widget anew and hide an area that had been left out.
        const QImage shot = w.screen()->grabWindow(w.winId()).toImage();
        // The widget's place is translated into window coordinates, in which the picture is taken.
        // The loops below leave out a margin of two pixels so that frames do not count.
        const QRect r(widget->mapTo(&w, QPoint(0, 0)), widget->size());
        int wanted = 0;
        int all = 0;
        // Every pixel: the chart's line is one pixel high and may stand on any row.
        for (int y = r.top() + 2; y < r.bottom() - 2; ++y)
            for (int x = r.left() + 2; x < r.right() - 2; ++x, ++all)
                wanted += isWanted(shot.pixel(x, y)) ? 1 : 0;
        // A share between 0 and 1; qMax() avoids dividing by zero when the widget has no area.
        return double(wanted) / qMax(1, all);
    };
    // The colours are ranges and not exact values, so blended edges of digits and lines do not
    // upset the count.
    auto dark = [](QRgb p) { return qGray(p) < 60; };
    auto white = [](QRgb p) { return qGray(p) > 245; };
    auto orange = [](QRgb p) {
        return qRed(p) > 200 && qGreen(p) > 100 && qGreen(p) < 200 && qBlue(p) < 80;
    };

    QStringList bad;
    bool lineSeen = false;
    for (int n = 0; n < 400; ++n) {
        // Value and text follow the same cycle of ten: n = 7 gives 1.207 and "+1.20700". The
        // chart's line therefore keeps moving within a narrow band.
        auto *reading = new DmmData(QByteArray::number(1.2 + n % 10 * 0.001), dcv);
        reading->setText(QString::asprintf("+1.%05d", 20000 + n % 10 * 100));
        reading->setValue(1.2 + n % 10 * 0.001);
        reading->setTime(QDateTime::currentDateTime());
        w.slotDisplay(reading);
        // Something else in the window repaints meanwhile (a dock's frame, an exposed
        // strip): the LCD and the chart inside it must be painted with it, not left out.
        w.findChild<QWidget *>("dwLCD")->update();
        w.findChild<QWidget *>("dwChart")->update();
        // Lets the window paint once and goes straight on, so readings come as fast as the loop
        // can deliver them.
        QCoreApplication::processEvents();
        // One round in ten is photographed, which makes the 40 frames named in the message below.
        if (n % 10 != 9)
            continue;
        const double lcdDark = shares(lcd, dark);
        const double chartWhite = shares(chart, white);
        const double chartLine = shares(chart, orange);
        // A line once shown must not vanish again. When the first frame with points comes
        // depends on how fast this loop runs, so the line is not asked for before that.
        const bool lineLost = lineSeen && chartLine == 0;
        lineSeen = lineSeen || chartLine > 0;
        // At least half of the LCD must be dark and half of the chart white; digits, axes and the
        // line take up the rest. Bad frames are collected and not reported at once, so the message
        // can show how often it happened.
        if (lcdDark < 0.5 || chartWhite < 0.5 || lineLost)
            bad << QStringLiteral("n=%1 LCD dark %2, chart white %3 line %4")
                       .arg(n)
                       .arg(lcdDark)
                       .arg(chartWhite)
                       .arg(chartLine);
    }
    QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("%1 of 40 frames: ").arg(bad.size())
                                       + bad.mid(0, 4).join("; ")));
    // And the readings do reach the chart.
    QTRY_VERIFY(shares(chart, orange) > 0);
}

QTEST_MAIN(TestWidget)
#include "tst_widget.moc"
