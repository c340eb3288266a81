/*
 * Offers "Auto" and one radio button per range, each carrying its descriptor in the property "Fi";
 * "Auto" carries null. Switching a button on puts that descriptor into `selection` at once, not
 * only on OK.
 */
#include "DlgRange.h"
#include "ui_DlgRange.h"

#include "FunInfo.h"
#include "FunInfoProperty.h"

#include <QRadioButton>

QString DlgRange::labelFor(const FunInfo *fi)
{
    return QStringLiteral("%1%2%3").arg(QString::number(fi->scaledRange), fi->prefix,
                                        rangeUnitSymbol(fi));
}

// With automatic range on, `current` is ignored. Otherwise a `current` that is not in `ranges`
// leaves no button checked but stays the selection.
DlgRange::DlgRange(const QList<const FunInfo *> &ranges, const FunInfo *current, bool autoRange,
                   QWidget *parent)
    : QDialog(parent)
    , selection(autoRange ? nullptr : current)
    , ui(new Ui::DlgRange)
{
    ui->setupUi(this);
    setWindowTitle(tr("Range"));

    auto *rbAuto = new QRadioButton(tr("Auto"), this);
    rbAuto->setCheckable(true);
    rbAuto->setProperty("Fi", funInfoToVariant(nullptr));
    rbAuto->setChecked(autoRange);
    connect(rbAuto, &QRadioButton::toggled, this, &DlgRange::slotRbToggled);
    ui->verticalLayout->addWidget(rbAuto);

    for (const FunInfo *fi : ranges) {
        if (!fi)
            continue; // would read as a second "Auto"
        auto *rb = new QRadioButton(labelFor(fi), this);
        rb->setCheckable(true);
        rb->setProperty("Fi", funInfoToVariant(fi));
        // Compared by address: an equal descriptor stored elsewhere would not be checked.
        rb->setChecked(!autoRange && fi == current);
        connect(rb, &QRadioButton::toggled, this, &DlgRange::slotRbToggled);
        ui->verticalLayout->addWidget(rb);
    }
}

DlgRange::~DlgRange()
{
    delete ui;
}

void DlgRange::slotRbToggled(bool checked)
{
    if (!checked || !sender())
        return;
    selection = funInfoFromVariant(sender()->property("Fi"));
}
