#include "Widget.h"
#include "ui_Widget.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QMenu>
#include <QMenuBar>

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

Widget::Widget(QWidget *parent)
    : QMainWindow(parent)
    , language(QStringLiteral("EN"))
    , ui(new Ui::Widget)
{
    // The icons live in this static library; register them before the form uses them.
    Q_INIT_RESOURCE(image);
    ui->setupUi(this);
    initObj();
    initWidget();
    initSelf();
    initConnec();
}

Widget::~Widget()
{
    delete ui;
}

void Widget::initObj() {}

void Widget::initWidget()
{
    ui->actionConnect->setEnabled(true);

    auto *fileMenu = new QMenu(tr("File"), this);
    fileMenu->addAction(ui->actionConnect);
    fileMenu->addAction(ui->actionDisconnect);
    fileMenu->addAction(ui->actionOption);
    fileMenu->addAction(ui->actionClose);

    auto *windowsMenu = new QMenu(tr("Windows"), this);
    windowsMenu->addAction(ui->actionLCD);
    windowsMenu->addAction(ui->actionRecord);
    windowsMenu->addAction(ui->actionChart);

    auto *helpMenu = new QMenu(tr("Help"), this);
    helpMenu->addAction(ui->actionDocumentation);

    ui->menuBar->addMenu(fileMenu);
    ui->menuBar->addMenu(windowsMenu);
    ui->menuBar->addMenu(helpMenu);
    connect(windowsMenu, &QMenu::aboutToShow, this, &Widget::slotWindowsMenuAboutToShow);

    ui->frameFooter->setEnabled(false);
    ui->tb2->setEnabled(false);
    ui->actionDisconnect->setEnabled(false);
    ui->edtLCD->setText(QStringLiteral("--------"));
    ui->actionPause->setEnabled(false);
    ui->lcdMathParam->hide();
}

void Widget::initSelf()
{
    setWindowTitle(QStringLiteral("%1 v%2").arg(QStringLiteral("Zerlin"), QStringLiteral("1.09")));
    setWindowIcon(QIcon(QStringLiteral(":/image/app2.ico")));

    const QDesktopWidget *desktop = QApplication::desktop();
    const WindowPlacement placement = initialWindowPlacement(desktop->width(), desktop->height());
    if (placement.maximised) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        resize(placement.geometry.size());
        move(placement.geometry.topLeft());
    }

    delete takeCentralWidget();
    setDockNestingEnabled(true);
}

void Widget::initConnec()
{
    for (QAction *action :
         {ui->actionConnect, ui->actionDisconnect, ui->actionOption, ui->actionClose,
          ui->actionLCD, ui->actionRecord, ui->actionChart, ui->actionDocumentation,
          ui->actionExportFile, ui->actionExportPic, ui->actionDelete, ui->actionPrint,
          ui->actionPause})
        connect(action, &QAction::triggered, this, &Widget::slotAction);
    connect(ui->actionFunction, &QAction::triggered, this, &Widget::slotAction2);
    connect(ui->actionMath, &QAction::triggered, this, &Widget::slotAction2);

    connect(ui->btnFun1, &QPushButton::released, this, &Widget::slotBtnFun1Released);
    connect(ui->btnFun2, &QPushButton::released, this, &Widget::slotBtnFun2Released);
    connect(ui->btnFun3, &QPushButton::released, this, &Widget::slotBtnFun3Released);
    connect(ui->btnFun4, &QPushButton::released, this, &Widget::slotBtnFun4Released);
    connect(ui->btnFun5, &QPushButton::released, this, &Widget::slotBtnFun5Released);
    connect(ui->btnFun6, &QPushButton::released, this, &Widget::slotBtnFun6Released);
}

void Widget::initAction() {}

void Widget::saveSettings() {}

void Widget::restoreSettings() {}

void Widget::slotAction()
{
    QObject *s = sender();
    if (s == ui->actionClose)
        close();
    else if (s == ui->actionLCD)
        toggleDock(ui->dwLCD);
    else if (s == ui->actionRecord)
        toggleDock(ui->dwRecord);
    else if (s == ui->actionChart)
        toggleDock(ui->dwChart);
}

void Widget::slotAction2() {}

void Widget::slotWindowsMenuAboutToShow()
{
    ui->actionLCD->setChecked(!ui->dwLCD->isHidden());
    ui->actionRecord->setChecked(!ui->dwRecord->isHidden());
    ui->actionChart->setChecked(!ui->dwChart->isHidden());
}

void Widget::toggleDock(QDockWidget *dock)
{
    dock->setHidden(!dock->isHidden());
}

void Widget::slotBtnFun1Released() {}
void Widget::slotBtnFun2Released() {}
void Widget::slotBtnFun3Released() {}
void Widget::slotBtnFun4Released() {}
void Widget::slotBtnFun5Released() {}
void Widget::slotBtnFun6Released() {}

void Widget::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    restoreSettings();
}

void Widget::closeEvent(QCloseEvent *event)
{
    saveSettings();
    event->accept();
}
