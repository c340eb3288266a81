#include "DoubleEdit.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

const char *const prefixLetters[] = {"p", "n", "u", "m", "", "k", "M"};
const int lowestExp = -12;
const int highestExp = 6;

QString letterOf(int exp)
{
    return QString::fromLatin1(prefixLetters[(exp - lowestExp) / 3]);
}

// Exact scaling by a power of ten: dividing by an exact integer power keeps "200m" equal
// to the literal 0.2, which multiplying by 0.001 does not always do.
double scaled(double mantissa, int exp)
{
    const double p = std::pow(10.0, std::abs(exp));
    return exp < 0 ? mantissa / p : mantissa * p;
}

} // namespace

DoubleEdit::DoubleEdit(QWidget *parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::editingFinished, this, &DoubleEdit::commitEdit);
    connect(this, &QLineEdit::textEdited, this, [this] { markRefused(false); });
    showValue();
}

bool DoubleEdit::prefixExponent(const QString &prefix, int *exponent)
{
    QString p = prefix;
    if (p == QStringLiteral(" "))
        p.clear();
    if (p == QStringLiteral("\u00b5") || p == QStringLiteral("\u03bc"))
        p = QStringLiteral("u");
    for (int i = 0; i < 7; ++i) {
        if (p == QLatin1String(prefixLetters[i])) {
            *exponent = lowestExp + 3 * i;
            return true;
        }
    }
    return false;
}

void DoubleEdit::setMinUnit(const QString &prefix)
{
    int e;
    if (!prefixExponent(prefix, &e))
        return;
    m_minExp = e;
    if (m_maxExp < m_minExp)
        m_maxExp = m_minExp;
    showValue();
}

void DoubleEdit::setMaxUnit(const QString &prefix)
{
    int e;
    if (!prefixExponent(prefix, &e))
        return;
    m_maxExp = e;
    if (m_minExp > m_maxExp)
        m_minExp = m_maxExp;
    showValue();
}

QString DoubleEdit::minUnit() const
{
    return m_minExp == 0 ? QStringLiteral(" ") : letterOf(m_minExp);
}

QString DoubleEdit::maxUnit() const
{
    return m_maxExp == 0 ? QStringLiteral(" ") : letterOf(m_maxExp);
}

void DoubleEdit::setValue(double v)
{
    m_value = v;
    markRefused(false);
    showValue();
}

QString DoubleEdit::format(double v, int minExp, int maxExp)
{
    if (!std::isfinite(v))
        return QString::number(v);
    int exp = 0;
    if (v != 0) {
        exp = int(std::floor(std::log10(std::fabs(v)) / 3.0)) * 3;
        // log10 may land just below a power of a thousand; prefer "1k" over "1000".
        if (std::fabs(scaled(v, -(exp + 3))) >= 1.0)
            exp += 3;
    }
    // Only the prefixes there are letters for, whatever the caller's bounds.
    const int hi = std::min(maxExp, highestExp);
    exp = qBound(std::max(minExp, lowestExp), exp, hi);
    double mantissa = scaled(v, -exp);
    // Rounding to the shown precision can reach the next prefix (999.9999999999 -> 1000).
    QString number = QString::number(mantissa, 'g', 10);
    if (std::fabs(number.toDouble()) >= 1000.0 && exp + 3 <= hi) {
        exp += 3;
        mantissa = scaled(v, -exp);
        number = QString::number(mantissa, 'g', 10);
    }
    return number + letterOf(exp);
}

bool DoubleEdit::parse(const QString &text, int minExp, int maxExp, double *value)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)\\s*([pnum\\x{00b5}"
                       "\\x{03bc}kM]?)\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    const double mantissa = m.captured(1).toDouble(&ok);
    if (!ok || !std::isfinite(mantissa))
        return false;
    int exp = 0;
    const QString prefix = m.captured(2);
    if (!prefix.isEmpty()) {
        if (!prefixExponent(prefix, &exp) || exp < minExp || exp > maxExp)
            return false;
    }
    const double v = scaled(mantissa, exp);
    if (!std::isfinite(v))
        return false;
    *value = v;
    return true;
}

void DoubleEdit::commitEdit()
{
    // Leaving the field without typing, or returning on the text we showed, is no edit;
    // re-reading our own rounded text must not turn into a new value.
    if (!isModified())
        return;
    setModified(false);
    double v = 0;
    if (!parse(text(), m_minExp, m_maxExp, &v)) {
        const QString refusedText = text();
        showValue();
        markRefused(true);
        emit inputRefused(refusedText);
        return;
    }
    // The text shows the value rounded: a typed value that shows the same (in any spelling,
    // or the shown text itself) is no change, and the unrounded value stays.
    if (format(v, m_minExp, m_maxExp) == format(m_value, m_minExp, m_maxExp)) {
        showValue();
        return;
    }
    m_value = v;
    showValue();
    emit valueChanged(m_value);
}

void DoubleEdit::showValue()
{
    setText(format(m_value, m_minExp, m_maxExp));
}

void DoubleEdit::markRefused(bool refused)
{
    if (refused == m_refused)
        return;
    m_refused = refused;
    if (refused) {
        QPalette pal = palette();
        pal.setColor(QPalette::Base, QColor(255, 210, 210));
        setPalette(pal);
        setToolTip(tr("Enter a number, optionally with an SI prefix from %1 to %2")
                       .arg(minUnit().trimmed().isEmpty() ? tr("none") : minUnit(),
                            maxUnit().trimmed().isEmpty() ? tr("none") : maxUnit()));
    } else {
        setPalette(QPalette());
        setToolTip(QString());
    }
}
