#pragma once

#include <QDialog>
#include <QStringList>

namespace Ui {
class DlgNormal;
}

// Chooser of one item of a short list of settings; answers the item's index.
class DlgNormal : public QDialog
{
    Q_OBJECT

public:
    DlgNormal(const QStringList &items, const QString &current, QWidget *parent = nullptr);
    ~DlgNormal() override;

    // Index of the chosen item, -1 while none is chosen.
    int selection = -1;

public slots:
    void slotRbToggled(bool checked);

private:
    Ui::DlgNormal *ui;
};
