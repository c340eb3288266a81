#pragma once

#include <QRect>

class QAbstractItemModel;
class QDockWidget;
class QMainWindow;
class QMenu;
class QTableView;

namespace Ui {
class Widget;
}

// Where the main window first appears: 1000 x 600 centred on a desktop that can
// hold it, otherwise maximised.
struct WindowPlacement
{
    bool maximised = false;
    QRect geometry;
};
WindowPlacement initialWindowPlacement(int desktopWidth, int desktopHeight);

// The parts of the main window's frame that need no component: its menus, its controls as
// they stand before a meter is connected, its title and place on the desktop.
namespace WindowFrame {

// The "File", "Windows" and "Help" menus, in that order, on the form's menu bar; answers the
// Windows menu, whose check marks follow the docks.
QMenu *buildMenus(QMainWindow *window, Ui::Widget &ui);
// A record table on `model`: centred header that does not sort, whole rows selected, the
// six columns' widths.
void setUpRecordTable(QTableView *view, QAbstractItemModel *model);
// Connect on; keys, Toolbar2, Disconnect and Pause off; the LCD blank.
void showDisconnected(Ui::Widget &ui);
// Connect off, Disconnect and Pause on.
void showConnected(Ui::Widget &ui);
// Shows a hidden dock, hides a shown one.
void toggleDock(QDockWidget *dock);
// The Windows menu's check marks: whether each dock is shown.
void markShownDocks(Ui::Widget &ui);
// Title, icon, size and place, no central widget, nested docks.
void placeOnDesktop(QMainWindow *window);

} // namespace WindowFrame
