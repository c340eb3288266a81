/*
 * Wraps a form's spin box, which itself holds the number, so value() gives the current entry even
 * before OK.
 */
#include "DlgIntAdj.h"
#include "ui_DlgIntAdj.h"

DlgIntAdj::DlgIntAdj(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::DlgIntAdj)
{
    ui->setupUi(this);
    setWindowTitle(tr("Setting"));
}

DlgIntAdj::~DlgIntAdj()
{
    delete ui;
}

void DlgIntAdj::setValue(int value)
{
    ui->sbValue->setValue(value);
}

int DlgIntAdj::value() const
{
    return ui->sbValue->value();
}
