#pragma once

#include <QDialog>
#include <QStringList>

// The form is part of this class's interface (callers fill its fields), so its generated
// header comes with this one.
#include "ui_DlgTempSetting.h"

// Chooser of the temperature sensor and its parameters (R0, thermocouple type, reference
// junction and offset). The caller fills and reads the form fields through `ui`.
class DlgTempSetting : public QDialog
{
    Q_OBJECT

public:
    DlgTempSetting(const QStringList &sensors, const QString &current, QWidget *parent = nullptr);
    ~DlgTempSetting() override;

    // Index of the chosen sensor in the list given to the constructor; -1 while none.
    int selection = -1;

    // Form fields sbR0_1, sbR0_2, cbTCType, cbTCRef and sbOffset are read and set directly.
    Ui::DlgTempSetting *ui;

public slots:
    void slotRbToggled(bool checked);
};
