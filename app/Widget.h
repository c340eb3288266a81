#pragma once

#include <QMainWindow>
#include <QRect>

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

// The main window: builds the form, owns the components and wires them together.
class Widget : public QMainWindow
{
    Q_OBJECT
public:
    explicit Widget(QWidget *parent = nullptr);
    ~Widget() override;

    QString language;

public slots:
    void initObj();
    void initWidget();
    void initSelf();
    void initConnec();
    void initAction();

    void saveSettings();
    void restoreSettings();

    void slotAction();
    void slotAction2();
    void slotWindowsMenuAboutToShow();

    void slotBtnFun1Released();
    void slotBtnFun2Released();
    void slotBtnFun3Released();
    void slotBtnFun4Released();
    void slotBtnFun5Released();
    void slotBtnFun6Released();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void toggleDock(QDockWidget *dock);

    Ui::Widget *ui;
};
