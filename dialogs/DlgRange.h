#pragma once

#include <QDialog>
#include <QList>

class FunInfo;
namespace Ui {
class DlgRange;
}

// Chooser of the range of the current function, or "Auto" (answered as no descriptor).
class DlgRange : public QDialog
{
    Q_OBJECT

public:
    DlgRange(const QList<const FunInfo *> &ranges, const FunInfo *current, bool autoRange,
             QWidget *parent = nullptr);
    ~DlgRange() override;

    // The chosen range; null means automatic range.
    const FunInfo *selection = nullptr;

    // The button text of a range ("200mV", "2k" and the ohm sign, "750V").
    static QString labelFor(const FunInfo *fi);

public slots:
    void slotRbToggled(bool checked);

private:
    Ui::DlgRange *ui;
};
