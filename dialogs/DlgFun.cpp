#include "DlgFun.h"
#include "ui_DlgFun.h"

#include "FunInfo.h"
#include "FunInfoProperty.h"

#include <QRadioButton>

namespace {

bool matchesCurrent(const FunInfo *fi, const FunInfo *current)
{
    if (!current)
        return false;
    // All temperature sensors are one entry of the list, shown by its first sensor.
    if (isTemperature(current))
        return isFunction(fi, QLatin1String("TEMP"));
    return sameFunction(fi, current);
}

} // namespace

QString DlgFun::labelFor(const FunInfo *fi)
{
    const QString second = isFunction(fi, QLatin1String("TEMP")) ? QString() : fi->scpiSub;
    QString text = QStringLiteral("%1 %2").arg(fi->scpiName, second);
    // The order matters: "RES" goes before "FRES", so four-wire reads "F" + "Resistance".
    text.replace(QLatin1String("VOLT"), tr("Voltage"));
    text.replace(QLatin1String("CURR"), tr("Current"));
    text.replace(QLatin1String("RES"), tr("Resistance"));
    text.replace(QLatin1String("FRES"), tr("FResistance"));
    text.replace(QLatin1String("CAP"), tr("Capacitance"));
    text.replace(QLatin1String("TEMP"), tr("Temperature"));
    text.replace(QLatin1String("CONT"), tr("Continuity"));
    text.replace(QLatin1String("DIOD"), tr("Diode"));
    text.replace(QLatin1String("FREQ"), tr("Frequency"));
    text.replace(QLatin1String("PER"), tr("Period"));
    return text;
}

DlgFun::DlgFun(const QList<const FunInfo *> &functions, const FunInfo *current, QWidget *parent)
    : QDialog(parent)
    , selection(current)
    , ui(new Ui::DlgFun)
{
    ui->setupUi(this);
    setWindowTitle(tr("Function"));

    bool checkedOne = false;
    for (const FunInfo *fi : functions) {
        if (!fi)
            continue; // no descriptor, nothing to choose
        auto *rb = new QRadioButton(labelFor(fi), this);
        rb->setCheckable(true);
        rb->setProperty("Fi", funInfoToVariant(fi));
        if (!checkedOne && matchesCurrent(fi, current)) {
            rb->setChecked(true);
            checkedOne = true;
        }
        connect(rb, &QRadioButton::toggled, this, &DlgFun::slotRbToggled);
        ui->verticalLayout_2->addWidget(rb);
    }
}

DlgFun::~DlgFun()
{
    delete ui;
}

void DlgFun::slotRbToggled(bool checked)
{
    if (!checked || !sender())
        return;
    selection = funInfoFromVariant(sender()->property("Fi"));
}
