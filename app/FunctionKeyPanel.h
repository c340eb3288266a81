#pragma once

#include "FunctionKeys.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class FunInfo;
class QWidget;
class Zerlin;

// The soft keys under the LCD and the Function and Math commands: runs the dialog of a
// key and queues the driver's setters and queries; keeps the six key labels in step with
// the meter's reports. It never writes a label on a press (except clearing them all on a
// change of function): labels follow the meter's answers.
class FunctionKeyPanel : public QObject
{
    Q_OBJECT

public:
    static constexpr int keyCount = 6;

    // Dialogs open over `dialogParent` (may be null).
    FunctionKeyPanel(Zerlin *driver, QWidget *dialogParent, QObject *parent = nullptr);

    // Text of key 1 ... 6.
    QString label(int key) const;

    // The functions offered by the Function command.
    const QList<const FunInfo *> &displayFunctions() const { return functions; }
    // The ranges offered by the range key: those of the current function and terminal.
    const QList<const FunInfo *> &rangeFunctions() const { return ranges; }

public slots:
    // A press of key 1 ... 6.
    void pressKey(int key);
    // The Function command: choose another measurement function.
    void chooseFunction();
    // The Math command: the math dialog talks to the driver itself.
    void openMath();

    // The meter's reports.
    void functionUpdated(const FunInfo *fi);
    void rangeAutoUpdated(const FunInfo *fi, bool autoOn);
    void rangeUpdated(const FunInfo *fi);
    void beeperUpdated(bool on);
    void nplcUpdated(int rate);
    void impedanceUpdated(bool autoOn);
    void terminalUpdated(const QString &terminal);
    void relativeUpdated(bool on);
    void tempUnitUpdated(const QString &unit);

signals:
    void labelChanged(int key, const QString &text);
    // False when an accepted change leaves the controls off until the meter has answered.
    void controlsChanged(bool enabled);

private:
    void setLabel(int key, const QString &text);
    // Sets key 3, 4 or 5 from a report of `action`'s setting, when the key means that for the
    // function in use; a late answer about another function's setting is not shown.
    void setSettingLabel(int key, FunctionKeys::KeyAction action, const QString &text);
    void disableControls();

    void probeSetting(const FunInfo *cur);
    void beeper();
    void range(const FunInfo *cur);
    void rate(const FunInfo *cur);
    void threshold();
    void inputImpedance();
    void terminal(const FunInfo *cur);
    void relative(const FunInfo *cur);
    void temperatureUnit();

    Zerlin *driver;
    QPointer<QWidget> dialogParent;
    QList<const FunInfo *> functions;
    QList<const FunInfo *> ranges;
    QString labels[keyCount];
    // The setting each of keys 3 to 5 shows a value of; None while it shows nothing.
    FunctionKeys::KeyAction shownSetting[keyCount] = {};
};
