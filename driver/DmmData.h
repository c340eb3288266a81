#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

class FunInfo;

// One reading as decoded from the meter; created by the driver, then owned by
// whoever receives it from the display signal.
class DmmData : public QObject
{
    Q_OBJECT
public:
    explicit DmmData(const QByteArray &raw, const FunInfo *fun, QObject *parent = nullptr);
    // A copy of the reading's fields, without a parent: the data sets hand out readings by
    // value, rebuilt from their columns.
    DmmData(const DmmData &other);

    bool mathOn = false;
    QString mathFunction;
    // The driver's temperature unit letter ("C", "F", "K") when the reading was decoded, so
    // that a reading keeps its unit after the user switches units.
    QString tempUnit;
    // The meter's relative math was on: the reading is an offset from the stored reference.
    bool relative = false;
    // Value, text and unit are in the function's base unit (V, A, Ω, F) rather than in the
    // prefixed unit of its range: set when readings of all ranges share one data set.
    bool baseUnit = false;

    const QByteArray &rawText() const { return raw; }
    const FunInfo *fun() const { return funInfo; }
    void setFun(const FunInfo *fun) { funInfo = fun; }
    double value() const { return val; }
    void setValue(double v) { val = v; }
    QString text() const { return txt; }
    void setText(const QString &t) { txt = t; }
    QDateTime time() const { return stamp; }
    void setTime(const QDateTime &t) { stamp = t; }
    bool overload() const { return over; }
    void setOverload(bool b) { over = b; }
    bool inputOverload() const { return inputOver; }
    void setInputOverload(bool b) { inputOver = b; }
    QString unit() const { return unitText; }
    void setUnit(const QString &u) { unitText = u; }
    // When the reply arrived on the monotonic clock (QElapsedTimer's reference, in ms), -1
    // when unknown: differences between readings without the cost of local-time arithmetic.
    qint64 arrivalMs() const { return arrival; }
    void setArrivalMs(qint64 ms) { arrival = ms; }

private:
    QByteArray raw;
    const FunInfo *funInfo;
    double val = 0;
    QString txt;
    QDateTime stamp;
    bool over = false;
    bool inputOver = false;
    QString unitText;
    qint64 arrival = -1;
};
