#pragma once

#include <QObject>
#include <QPointer>

class DmmData;
class QLabel;
class Zerlin;

// The meter's limit test on the LCD: while limits are on, each reading is marked PASS, HIGH or
// LOW against the limits the meter holds, as the meter itself judges it; nothing while off.
class LimitIndicator : public QObject
{
    Q_OBJECT
public:
    enum class Verdict { Pass, High, Low };

    LimitIndicator(Zerlin *driver, QLabel *label, QObject *parent = nullptr);

    // `value` in base units as the meter sent it (its overload value counts as high, the
    // negative one as low) against the limits; bounds the meter holds the wrong way round
    // are taken in order.
    static Verdict judge(double value, double lower, double upper);
    static QString text(Verdict verdict);

    // Marks one reading.
    void showReading(const DmmData &reading);

private:
    void limitStateChanged(bool on);
    void functionReported();

    Zerlin *driver;
    QPointer<QLabel> label;
    // Set from the link's opening until the meter has first told its function.
    bool askOnFunction = false;
};
