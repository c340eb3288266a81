/*
 * Sets up and updates the main window's frame through functions that keep no state of their own:
 * what they change lives in the form and the window. The menus, tables and placement are set up
 * once during construction, while the connected and disconnected looks are applied again whenever
 * the link changes.
 */
#include "WindowFrame.h"
#include "ui_Widget.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QHeaderView>
#include <QMenu>

// A 1920 x 1080 desktop gives a window at (460, 240), and exactly 1000 x 600 gives (0, 0). At 1000
// x 599 the result is maximised and `geometry` stays empty, so callers must test `maximised`
// first.
WindowPlacement initialWindowPlacement(int desktopWidth, int desktopHeight)
{
    WindowPlacement placement;
    if (desktopWidth >= 1000 && desktopHeight >= 600) {
        const int w = 1000;
        const int h = 600;
        placement.geometry = QRect((desktopWidth - w) / 2, (desktopHeight - h) / 2, w, h);
    } else {
        placement.maximised = true;
    }
    return placement;
}

namespace WindowFrame {

// The translation context is given as "Widget" because these free functions have no tr() of their
// own.
QMenu *buildMenus(QMainWindow *window, Ui::Widget &ui)
{
    auto *fileMenu = new QMenu(QCoreApplication::translate("Widget", "File"), window);
    fileMenu->addAction(ui.actionConnect);
    fileMenu->addAction(ui.actionDisconnect);
    fileMenu->addAction(ui.actionOpenLog);
    fileMenu->addAction(ui.actionOption);
    fileMenu->addAction(ui.actionClose);

    auto *windowsMenu = new QMenu(QCoreApplication::translate("Widget", "Windows"), window);
    windowsMenu->addAction(ui.actionLCD);
    windowsMenu->addAction(ui.actionRecord);
    windowsMenu->addAction(ui.actionChart);

    auto *helpMenu = new QMenu(QCoreApplication::translate("Widget", "Help"), window);
    helpMenu->addAction(ui.actionDocumentation);

    ui.menuBar->addMenu(fileMenu);
    ui.menuBar->addMenu(windowsMenu);
    ui.menuBar->addMenu(helpMenu);
    return windowsMenu;
}

void setUpRecordTable(QTableView *view, QAbstractItemModel *model)
{
    view->setModel(model);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    view->horizontalHeader()->setSectionsClickable(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    const int widths[] = {50, 120, 60, 80, 40, 50};
    // The widths can be set only after setModel(), since the header has no columns before that.
    for (int column = 0; column < 6; ++column)
        view->setColumnWidth(column, widths[column]);
}

void showDisconnected(Ui::Widget &ui)
{
    ui.actionConnect->setEnabled(true);
    ui.frameFooter->setEnabled(false);
    ui.tb2->setEnabled(false);
    ui.actionDisconnect->setEnabled(false);
    ui.edtLCD->setText(QStringLiteral("--------"));
    ui.actionPause->setEnabled(false);
}

void showConnected(Ui::Widget &ui)
{
    ui.actionConnect->setEnabled(false);
    ui.actionDisconnect->setEnabled(true);
    ui.actionPause->setEnabled(true);
}

void toggleDock(QDockWidget *dock)
{
    // isHidden() tells whether the dock itself was hidden, so a dock in a minimised window still
    // counts as shown.
    dock->setHidden(!dock->isHidden());
}

void markShownDocks(Ui::Widget &ui)
{
    ui.actionLCD->setChecked(!ui.dwLCD->isHidden());
    ui.actionRecord->setChecked(!ui.dwRecord->isHidden());
    ui.actionChart->setChecked(!ui.dwChart->isHidden());
}

void placeOnDesktop(QMainWindow *window)
{
    window->setWindowTitle(
        QStringLiteral("%1 v%2").arg(QStringLiteral("Zerlin"), QStringLiteral("1.09")));
    window->setWindowIcon(QIcon(QStringLiteral(":/image/app2.ico")));

    const QDesktopWidget *desktop = QApplication::desktop();
    const WindowPlacement placement = initialWindowPlacement(desktop->width(), desktop->height());
    if (placement.maximised) {
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    } else {
        window->resize(placement.geometry.size());
        window->move(placement.geometry.topLeft());
    }

    // takeCentralWidget() hands ownership to the caller, hence the delete; without a central
    // widget the docks can fill the window.
    delete window->takeCentralWidget();
    window->setDockNestingEnabled(true);
}

} // namespace WindowFrame
