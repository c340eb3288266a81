#include "LimitAlarms.h"

#include "ContinuousLog.h"
#include "DmmData.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QWidget>

LimitAlarms::LimitAlarms(ContinuousLog *log, QWidget *lcd, QLabel *status, QObject *parent)
    : QObject(parent)
    , log(log)
    , lcd(lcd)
    , status(status)
{
}

QString LimitAlarms::unitOfSet(const QString &set)
{
    return set.section(QLatin1Char('_'), 1, 1);
}

void LimitAlarms::setBands(const AlarmBands &bands)
{
    list.clear();
    for (const AlarmBand &b : bands) {
        if (b.isSet())
            list.append(b);
    }
    // A set whose band went or changed is judged afresh by its next reading; one that has no
    // band any more leaves its alarm without a "clear".
    QHash<QString, bool> kept;
    for (const AlarmBand &b : qAsConst(list)) {
        if (outside.value(b.set))
            kept.insert(b.set, true);
    }
    outside = kept;
    if (outside.isEmpty() && status)
        status->clear();
    emit bandsChanged();
}

void LimitAlarms::check(const DmmData &reading, const QString &set)
{
    const AlarmBand *band = nullptr;
    for (const AlarmBand &b : qAsConst(list)) {
        if (b.set == set) {
            band = &b;
            break;
        }
    }
    if (!band) {
        showOnLcd(false);
        return;
    }
    // An overload carries the meter's overload value (about ±9.9e37), so it is outside any
    // band on its side, as the meter's own limit test judges it.
    const double v = reading.value();
    const bool out = band->above(v) || band->below(v);
    showOnLcd(out);
    if (out == outside.value(set))
        return;
    outside[set] = out;
    const QString unit = unitOfSet(set);
    if (log)
        log->appendEvent(reading.time(), out ? QStringLiteral("alarm") : QStringLiteral("clear"),
                         QString::number(v, 'g', 12), unit, set);
    if (status) {
        if (out) {
            const QString limit = band->above(v) ? tr("above %1 %2").arg(band->upper).arg(unit)
                                                 : tr("below %1 %2").arg(band->lower).arg(unit);
            status->setText(tr("Alarm: %1 %2 %3 %4").arg(set, reading.text(), unit, limit));
        } else {
            status->setText(tr("Back inside: %1").arg(set));
        }
    }
    if (out && beep)
        QApplication::beep();
    emit alarmChanged(set, out, v);
}

void LimitAlarms::showOnLcd(bool alarm)
{
    if (alarm == lcdAlarm || !lcd)
        return;
    lcdAlarm = alarm;
    // The LCD's style sheet colours the value by this property; the text stays as it is.
    lcd->setProperty("alarm", alarm);
    lcd->style()->unpolish(lcd);
    lcd->style()->polish(lcd);
    lcd->update();
}
