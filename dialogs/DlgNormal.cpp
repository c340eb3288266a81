/*
 * Builds one radio button per item and keeps the index of the one switched on in `selection`. That
 * changes at each switch, so it is an answer only once the dialog was accepted.
 */
#include "DlgNormal.h"
#include "ui_DlgNormal.h"

#include <QRadioButton>

DlgNormal::DlgNormal(const QStringList &items, const QString &current, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::DlgNormal)
{
    ui->setupUi(this);
    setWindowTitle(tr("Setting"));

    for (int i = 0; i < items.size(); ++i) {
        auto *rb = new QRadioButton(items.at(i), this);
        rb->setCheckable(true);
        rb->setProperty("Tag", i);
        // Without a match no button is checked here and `selection` stays -1.
        if (items.at(i) == current) {
            selection = i;
            rb->setChecked(true);
        }
        connect(rb, &QRadioButton::toggled, this, &DlgNormal::slotRbToggled);
        ui->verticalLayout->addWidget(rb);
    }
}

DlgNormal::~DlgNormal()
{
    delete ui;
}

void DlgNormal::slotRbToggled(bool checked)
{
    if (!checked || !sender())
        return;
    selection = sender()->property("Tag").toInt();
}
