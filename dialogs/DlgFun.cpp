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
    // Whole keywords, not parts of them: "FRES" contains "RES", and replacing inside it gave
    // the four-wire entry a half-translated name.
    static const char *const names[][2] = {
        {"VOLT", QT_TR_NOOP("Voltage")},    {"CURR", QT_TR_NOOP("Current")},
        {"RES", QT_TR_NOOP("Resistance")},  {"FRES", QT_TR_NOOP("FResistance")},
        {"CAP", QT_TR_NOOP("Capacitance")}, {"TEMP", QT_TR_NOOP("Temperature")},
        {"CONT", QT_TR_NOOP("Continuity")}, {"DIOD", QT_TR_NOOP("Diode")},
        {"FREQ", QT_TR_NOOP("Frequency")},  {"PER", QT_TR_NOOP("Period")},
    };
    QString name = fi->scpiName;
    for (const auto &entry : names) {
        if (fi->scpiName == QLatin1String(entry[0])) {
            name = tr(entry[1]);
            break;
        }
    }
    QString sub = isFunction(fi, QLatin1String("TEMP")) ? QString() : fi->scpiSub;
    if (sub == QLatin1String("DC"))
        sub = tr("DC");
    else if (sub == QLatin1String("AC"))
        sub = tr("AC");
    // A language may put the kind of current first ("direct-current voltage").
    return tr("%1 %2", "function name, then DC or AC").arg(name, sub);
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
