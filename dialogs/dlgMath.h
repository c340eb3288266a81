#pragma once

#include <QDialog>
#include <QTimer>

class Zerlin;
class QGroupBox;
namespace Ui {
class dlgMath;
}

// The math dialog: statistics, limit test, dB, dBm and relative measurement of the meter.
// Every change is sent at once through the driver and read back; a page stays disabled
// until the meter's answer arrives.
class dlgMath : public QDialog
{
    Q_OBJECT

public:
    explicit dlgMath(Zerlin *dmm, QWidget *parent = nullptr);
    ~dlgMath() override;

    // True once the meter's state for the visible page has been received.
    bool isStateKnown() const { return stateKnown; }

    // How often the meter's statistics and limit results are asked for while their page shows.
    static constexpr int resultsIntervalMs = 1000;

    // A statistics value as shown: six significant digits with an SI prefix and `unit`, or OL
    // for the meter's overload value.
    static QString resultText(double v, const QString &unit);

private slots:
    void on_tabWidget_currentChanged(int index);
    void on_btnStatisticsStateClear_clicked();
    void on_rbStatisticsStateOn_toggled(bool checked);
    void on_rbStatisticsStateOff_toggled(bool checked);
    void on_btnLimitClear_clicked();
    void on_rbLimitOn_toggled(bool checked);
    void on_rbLimitOff_toggled(bool checked);
    void on_sbLimitLower_valueChanged(double v);
    void on_sbLimitUpper_valueChanged(double v);
    void on_rbdBOn_toggled(bool checked);
    void on_rbdBOff_toggled(bool checked);
    void on_rbdBmOn_toggled(bool checked);
    void on_rbdBmOff_toggled(bool checked);
    void on_sbdBValue_valueChanged(double v);
    void on_sbdBmValue_valueChanged(double v);
    void on_sbdBmValue_2_valueChanged(double v);
    void on_rbRelOn_toggled(bool checked);
    void on_rbRelOff_toggled(bool checked);
    void on_sbRelData_valueChanged(double v);

    void slotStatisticsState(bool b);
    void slotLimitState(bool b);
    void slotLimitLower(double v);
    void slotLimitUpper(double v);
    void slotScaleStateUpdate(bool b);
    void slotDBValueUpdate(double v);
    void slotDBmValueUpdate(double v);
    void slotRelStateUpdate(bool b);
    void slotRelDataUpdate(double v);
    void showStatistics();
    void showLimitFailures(int count);

private:
    void setupForFunction();
    // Waiting for (false) or showing (true) the meter's answer on page k.
    void enablePage(int k, bool on);
    QGroupBox *groupOf(int k) const;
    QString functionName() const;
    void statisticsSwitch(bool on);
    void limitSwitch(bool on);
    void scaleSwitch(const QString &function, bool on, int page);
    void relSwitch(bool on);
    void dbmRefEdited(double v, int page);
    // Asks for the results of the visible page when its math is on and the last ask is done.
    void refreshResults();
    // The unit of the values the meter's math works on: the reading's, or dB/dBm when scaled.
    QString resultUnit() const;

    Ui::dlgMath *ui;
    Zerlin *dmm;
    bool stateKnown = false;
    // Set while an answer from the meter moves the switches: those moves are not user
    // choices and must not be sent back.
    bool showingAnswer = false;
    QString limitUnit;
    QTimer *resultsTimer;
};
