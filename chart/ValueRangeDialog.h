#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// Asks for the lowest and highest value that the chart's value axis shows.
class ValueRangeDialog : public QDialog
{
    Q_OBJECT
public:
    // `positiveOnly`: the axis is logarithmic, so both ends must be above zero.
    ValueRangeDialog(double lo, double hi, bool positiveOnly, QWidget *parent = nullptr);

    double lowest() const { return lo; }
    double highest() const { return hi; }

    void accept() override;

private:
    static bool number(const QString &text, double *out);

    QLineEdit *edtLowest;
    QLineEdit *edtHighest;
    QLabel *lblError;
    bool positiveOnly;
    double lo;
    double hi;
};
