#include "DlgTempSetting.h"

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
            if (i < ui->tabWidget->count())
                ui->tabWidget->setCurrentIndex(i);
            selection = i;
        }
        connect(rb, &QRadioButton::toggled, this, &DlgTempSetting::slotRbToggled);
        ui->horizontalLayout->addWidget(rb);
    }
    ui->tabWidget->tabBar()->hide();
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
