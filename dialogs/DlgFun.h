#pragma once

#include <QDialog>
#include <QList>

class FunInfo;
namespace Ui {
class DlgFun;
}

// Chooser of the measurement function: one radio button per function descriptor.
class DlgFun : public QDialog
{
    Q_OBJECT

public:
    DlgFun(const QList<const FunInfo *> &functions, const FunInfo *current,
           QWidget *parent = nullptr);
    ~DlgFun() override;

    // The descriptor of the button last switched on; starts as the current one.
    const FunInfo *selection = nullptr;

    // The button text of a descriptor ("Voltage DC", "Resistance ", ...).
    static QString labelFor(const FunInfo *fi);

public slots:
    void slotRbToggled(bool checked);

private:
    Ui::DlgFun *ui;
};
