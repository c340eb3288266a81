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

    // The reference junction's two values: "sbOffset" holds the fixed temperature while the
    // reference is fixed and the offset while it is internal, and follows a change of the
    // reference. Call after setting "cbTCRef".
    void setReferenceValues(double fixedTemperature, double offsetAdjust);
    // The value "sbOffset" holds for the reference chosen now, and whether the user changed it
    // from what the dialog showed for that reference.
    double referenceValue() const;
    bool referenceValueEdited() const;

public slots:
    void slotRbToggled(bool checked);

private:
    void referenceChanged(int index);

    // Index 0 internal (offset), 1 fixed (temperature): what was shown, and what the field
    // held when the user left that reference.
    double shown[2] = {0, 0};
    double kept[2] = {0, 0};
    int shownReference = 0;
};
