/*
 * Edits a lowest and a highest value as text and hands them back only once both pass the checks.
 * OK goes through accept(), which reads the fields with number(); a refusal fills the error label
 * and leaves the dialog open, while success stores the pair for lowest() and highest(). After
 * Cancel those two still give the constructor's values.
 */
#include "ValueRangeDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <cmath>

ValueRangeDialog::ValueRangeDialog(double lo, double hi, bool positiveOnly, QWidget *parent)
    : QDialog(parent)
    , edtLowest(new QLineEdit(QString::number(lo, 'g', 10), this))
    , edtHighest(new QLineEdit(QString::number(hi, 'g', 10), this))
    , lblError(new QLabel(this))
    , positiveOnly(positiveOnly)
    , lo(lo)
    , hi(hi)
{
    setWindowTitle(tr("Value axis range"));
    edtLowest->setObjectName(QStringLiteral("edtLowest"));
    edtHighest->setObjectName(QStringLiteral("edtHighest"));
    lblError->setObjectName(QStringLiteral("lblError"));
    auto *form = new QFormLayout(this);
    form->addRow(tr("Highest:"), edtHighest);
    form->addRow(tr("Lowest:"), edtLowest);
    form->addRow(lblError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ValueRangeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ValueRangeDialog::reject);
}

// `out` is written only on success. With a decimal comma in the user's locale, "2,5" reads as 2.5.
bool ValueRangeDialog::number(const QString &text, double *out)
{
    bool ok = false;
    // The user's own way of writing numbers first, then the C one.
    double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        v = QLocale::c().toDouble(text.trimmed(), &ok);
    // "inf" and "nan" can parse as numbers, yet neither can bound an axis.
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

void ValueRangeDialog::accept()
{
    double a = 0;
    double b = 0;
    if (!number(edtLowest->text(), &a) || !number(edtHighest->text(), &b) || !(a < b)) {
        lblError->setText(tr("Enter two numbers, the lowest below the highest."));
        return;
    }
    // The highest needs no test of its own because a < b already holds: -5 to 10 is refused, 0.001
    // to 10 passes.
    if (positiveOnly && !(a > 0)) {
        lblError->setText(tr("The logarithmic value axis needs a lowest value above zero."));
        return;
    }
    lo = a;
    hi = b;
    QDialog::accept();
}
