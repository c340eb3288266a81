#pragma once

#include "AlarmBand.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class ContinuousLog;
class DmmData;
class QLabel;
class QWidget;

// The program's own limit alarms, per data set: a reading outside its set's band shows the
// LCD value in the alarm colour, and leaving and re-entering the band are said in the status
// bar, in the continuous log ("alarm" and "clear" lines) and, when wanted, with a beep.
class LimitAlarms : public QObject
{
    Q_OBJECT
public:
    LimitAlarms(ContinuousLog *log, QWidget *lcd, QLabel *status, QObject *parent = nullptr);

    void setBands(const AlarmBands &bands);
    AlarmBands bands() const { return list; }
    void setBeep(bool on) { beep = on; }
    bool beeps() const { return beep; }

    // One reading as it reaches the LCD, filed under data set `set`.
    void check(const DmmData &reading, const QString &set);
    bool isAlarmShown() const { return lcdAlarm; }

    // "DCV_mV" -> "mV": a set's unit is part of its name.
    static QString unitOfSet(const QString &set);

signals:
    // A set's readings left their band (`on`) or came back into it.
    void alarmChanged(const QString &set, bool on, double value);
    // The bands were set again (from the Options dialog or the chart).
    void bandsChanged();

private:
    void showOnLcd(bool alarm);

    ContinuousLog *log;
    QPointer<QWidget> lcd;
    QPointer<QLabel> status;
    AlarmBands list;
    bool beep = false;
    // Sets whose readings are outside their band now.
    QHash<QString, bool> outside;
    bool lcdAlarm = false;
};
