#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The Options dialog: language and the recording settings. It only presents the widgets;
// the main window fills them before exec() and reads them after acceptance.
class OptionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OptionDialog(QWidget *parent = nullptr);

    QComboBox *cbLanguage;    // "English" (data "EN"), "中文" (data "CN")
    QSpinBox *sbSamplePoints; // 1 ... INT_MAX
    QSpinBox *sbSampleRate;   // 0 ... INT_MAX ms
    QCheckBox *cbSkipRepeat;
    QCheckBox *infinite;
    QCheckBox *cbReconnect;   // retry a link that ended without the user asking
    QCheckBox *cbLogReadings; // append every recorded reading to edtLogFile
    QLineEdit *edtLogFile;
    // Readings of every range of a function go into one data set, in the base unit.
    QCheckBox *cbOneSetPerFunction;
    QPushButton *btnLogFile; // chooses edtLogFile
    // Limit alarms: one row per data set, its name, lower and upper limit (an empty cell is
    // no limit).
    QTableWidget *tblAlarms;
    QPushButton *btnAddAlarm;
    QPushButton *btnRemoveAlarm;
    QCheckBox *cbAlarmBeep;
    // Offered, in turn, as the set of a row that Add appends.
    QStringList knownSets;
    QPushButton *btnOk;
    QPushButton *btnCancel;

public slots:
    void slotBtnClicked();
    void on_infinite_toggled(bool checked);
    void chooseLogFile();
    void addAlarm();
    void removeAlarm();
};
