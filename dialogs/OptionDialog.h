#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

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
    QPushButton *btnLogFile; // chooses edtLogFile
    QPushButton *btnOk;
    QPushButton *btnCancel;

public slots:
    void slotBtnClicked();
    void on_infinite_toggled(bool checked);
    void chooseLogFile();
};
