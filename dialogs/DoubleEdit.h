#pragma once

#include <QLineEdit>

// Line edit for one number in a base unit, shown and typed with an SI prefix from a
// configurable range ("p" ... "M"); reports a new value only when the user changes it.
class DoubleEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString minUnit READ minUnit WRITE setMinUnit)
    Q_PROPERTY(QString maxUnit READ maxUnit WRITE setMaxUnit)
    Q_PROPERTY(QString minUnit2 READ minUnit2 WRITE setMinUnit2)

public:
    explicit DoubleEdit(QWidget *parent = nullptr);

    // Prefix bounds: one of "p", "n", "u", "m", "k", "M", or " " / "" for none.
    // An unknown text leaves the bound as it was.
    void setMinUnit(const QString &prefix);
    void setMaxUnit(const QString &prefix);
    QString minUnit() const;
    QString maxUnit() const;

    // Kept for forms that set it; it does not change what the edit shows.
    void setMinUnit2(const QString &text) { m_minUnit2 = text; }
    QString minUnit2() const { return m_minUnit2; }

    double value() const { return m_value; }
    // Shows `v` (base units); never emits valueChanged.
    void setValue(double v);

    // Power of ten of a prefix ("k" -> 3, " " and "" -> 0, "µ" -> -6); false if unknown.
    static bool prefixExponent(const QString &prefix, int *exponent);
    // The text shown for `v` with prefixes limited to [minExp, maxExp] (multiples of 3).
    static QString format(double v, int minExp, int maxExp);
    // Reads a typed text: a number, optionally in exponent notation, optionally followed
    // by one prefix inside [minExp, maxExp]. False for anything else.
    static bool parse(const QString &text, int minExp, int maxExp, double *value);

signals:
    // The value in base units, after the user finished an edit that changed it.
    void valueChanged(double value);
    // The user's text could not be taken; the last value is shown again.
    void inputRefused(const QString &text);

private:
    void commitEdit();
    void showValue();
    void markRefused(bool refused);

    double m_value = 0;
    int m_minExp = -12;
    int m_maxExp = 6;
    QString m_minUnit2;
    bool m_refused = false;
};
