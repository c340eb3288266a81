/*
 * Lets the user pick a sensor by radio button, which turns to the sensor's page of the form, and
 * edits two reference junction values in one field. `kept` stores what the field held for each
 * reference, so that switching brings it back; `shown` stores what it first showed, to tell edits
 * apart.
 */
#include "DlgTempSetting.h"

#include <QComboBox>
#include <QRadioButton>
#include <QTabBar>

DlgTempSetting::DlgTempSetting(const QStringList &sensors, const QString &current, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::DlgTempSetting)
{
    ui->setupUi(this);

    // Names go by position; the codes themselves are never shown.
    const QStringList names
        = {tr("RTD 2W"), tr("RTD 4W"), tr("Thermis2w"), tr("Thermis4w"), tr("TCouple")};
    for (int i = 0; i < sensors.size(); ++i) {
        auto *rb = new QRadioButton(i < names.size() ? names.at(i) : sensors.at(i), this);
        rb->setCheckable(true);
        rb->setProperty("Tag", i);
        if (sensors.at(i) == current) {
            rb->setChecked(true);
            // A sensor without a page of its own leaves the page as it is.
            if (i < ui->tabWidget->count())
                ui->tabWidget->setCurrentIndex(i);
            selection = i;
        }
        connect(rb, &QRadioButton::toggled, this, &DlgTempSetting::slotRbToggled);
        ui->horizontalLayout->addWidget(rb);
    }
    ui->tabWidget->tabBar()->hide();
    shownReference = ui->cbTCRef->currentIndex();
    connect(ui->cbTCRef, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DlgTempSetting::referenceChanged);
}

void DlgTempSetting::setReferenceValues(double fixedTemperature, double offsetAdjust)
{
    const int ref = ui->cbTCRef->currentIndex() == 1 ? 1 : 0;
    shownReference = ref;
    // What the field shows after its own rounding and range, so that an untouched field
    // compares equal.
    for (int i : {0, 1}) {
        // In a field of two decimals, 23.456 would read back as 23.46, and `shown` records that.
        ui->sbOffset->setValue(i == 1 ? fixedTemperature : offsetAdjust);
        shown[i] = kept[i] = ui->sbOffset->value();
    }
    // The loop ends with the fixed temperature in the field, so the current reference's value is
    // put back.
    ui->sbOffset->setValue(shown[ref]);
}

double DlgTempSetting::referenceValue() const
{
    return ui->sbOffset->value();
}

bool DlgTempSetting::referenceValueEdited() const
{
    const int ref = ui->cbTCRef->currentIndex() == 1 ? 1 : 0;
    // qFuzzyCompare() does not work against zero, hence the 1.0 on both sides.
    return !qFuzzyCompare(1.0 + ui->sbOffset->value(), 1.0 + shown[ref]);
}

void DlgTempSetting::referenceChanged(int index)
{
    const int ref = index == 1 ? 1 : 0;
    // Saved before `shownReference` moves on: the field still holds the value of the reference
    // being left.
    kept[shownReference] = ui->sbOffset->value();
    shownReference = ref;
    ui->sbOffset->setValue(kept[ref]);
}

DlgTempSetting::~DlgTempSetting()
{
    delete ui;
}

void DlgTempSetting::slotRbToggled(bool checked)
{
    if (!checked || !sender())
        return;
    selection = sender()->property("Tag").toInt();
    if (selection < ui->tabWidget->count())
        ui->tabWidget->setCurrentIndex(selection);
}
