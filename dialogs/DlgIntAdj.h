#pragma once

#include <QDialog>

namespace Ui {
class DlgIntAdj;
}

// Editor of one whole number (0 ... 100000) with OK and Cancel.
class DlgIntAdj : public QDialog
{
    Q_OBJECT

public:
    explicit DlgIntAdj(QWidget *parent = nullptr);
    ~DlgIntAdj() override;

    // Clamped to the spin box's range.
    void setValue(int value);
    int value() const;

private:
    Ui::DlgIntAdj *ui;
};
