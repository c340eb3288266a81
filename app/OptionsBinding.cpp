/*
 * Copies option values between a StoredOptions record and the driver, the main window, the chart
 * and the Options dialog. The functions come mostly in pairs: a to… function pushes the record
 * into its target, and the matching from… function reads the target back. The from… functions
 * write only the fields their source holds, so calls for several sources can fill one record in
 * turn. Nothing is kept between calls, and no file is touched here.
 */
#include "OptionsBinding.h"

#include "DMMChart.h"
#include "OptionDialog.h"
#include "Zerlin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QSpinBox>
#include <QTableWidget>

#include <cmath>

namespace OptionsBinding {

namespace {
// Any text other than the exact "CN" counts as English, the same rule by which OptionsFile::read()
// picks the language.
QString effectiveLanguage(const QString &language)
{
    return language == QLatin1String("CN") ? QStringLiteral("CN") : QStringLiteral("EN");
}
} // namespace

void toDriver(const StoredOptions &o, Zerlin &driver)
{
    driver.setSampleRate(o.sampleRate);
    driver.setInfinite(o.infinite);
    driver.setSkipRepeat(o.skipRepeat);
    driver.setSamplePoints(o.samplePoints);
    driver.setIp(o.ip);
    // A reference to the driver's own settings: the assignments below take effect in the driver
    // without a further setter call.
    SerialSettings &serial = driver.serialSettings();
    serial.port = o.rs232Port;
    serial.baudRate = o.rs232BaudRate;
    serial.parity = o.rs232Parity;
    serial.stopBits = o.rs232StopBit;
}

void fromDriver(const Zerlin &driver, StoredOptions *o)
{
    o->samplePoints = driver.samplePoints();
    o->infinite = driver.isInfinite();
    o->sampleRate = driver.sampleRate();
    o->skipRepeat = driver.isSkipRepeat();
    o->ip = driver.ip();
    const SerialSettings &serial = driver.serialSettings();
    o->rs232Port = serial.port;
    o->rs232BaudRate = serial.baudRate;
    o->rs232Parity = serial.parity;
    o->rs232StopBit = serial.stopBits;
}

void toWindow(const StoredOptions &o, QMainWindow &window)
{
    window.restoreGeometry(o.geometry);
    window.restoreState(o.state, 0);
}

void fromWindow(const QMainWindow &window, StoredOptions *o)
{
    o->geometry = window.saveGeometry();
    o->state = window.saveState(0);
}

void toChart(const StoredOptions &o, DMMChart &chart)
{
    switch (o.valueAxis) {
    case StoredOptions::ValueAxis::IncludingZero:
        // The chart starts with it: a file without the group leaves the chart untouched.
        if (!chart.getValueAxis().isClassic())
            chart.setValueAxisIncludingZero();
        break;
    case StoredOptions::ValueAxis::Fit:
        chart.fit();
        break;
    case StoredOptions::ValueAxis::Manual:
        chart.setValueRange(o.valueAxisLowest, o.valueAxisHighest);
        break;
    }
    // Only switches the logarithmic scale on; with the flag false the chart keeps the scale it
    // has.
    if (o.valueAxisLog)
        chart.setLogarithmic(true);
}

void fromChart(const DMMChart &chart, StoredOptions *o)
{
    const ValueAxis &axis = chart.getValueAxis();
    switch (axis.mode) {
    case ValueAxis::Mode::IncludeZero:
        o->valueAxis = StoredOptions::ValueAxis::IncludingZero;
        break;
    case ValueAxis::Mode::FitData:
        o->valueAxis = StoredOptions::ValueAxis::Fit;
        break;
    // Only a manual axis has limits to hand over. In the other modes the limits already in the
    // record stay as they were.
    case ValueAxis::Mode::Manual:
        o->valueAxis = StoredOptions::ValueAxis::Manual;
        o->valueAxisLowest = axis.manualMin;
        o->valueAxisHighest = axis.manualMax;
        break;
    }
    o->valueAxisLog = axis.logarithmic;
}

void toDialog(const StoredOptions &o, OptionDialog &dlg)
{
    // Entries are picked by position here, but fromDialog() reads the data of the current entry,
    // so entry 1 has to carry "CN".
    dlg.cbLanguage->setCurrentIndex(effectiveLanguage(o.language) == QLatin1String("CN") ? 1 : 0);
    dlg.sbSamplePoints->setValue(o.samplePoints);
    dlg.infinite->setChecked(o.infinite);
    dlg.sbSampleRate->setValue(o.sampleRate);
    dlg.cbSkipRepeat->setChecked(o.skipRepeat);
    // Disabling the field does not clear it: fromDialog() still reads the count, which is thus
    // kept while recording is infinite.
    dlg.sbSamplePoints->setEnabled(!o.infinite);
    dlg.cbReconnect->setChecked(o.reconnect);
    dlg.cbLogReadings->setChecked(o.logReadings);
    dlg.edtLogFile->setText(o.logFile);
    dlg.cbOneSetPerFunction->setChecked(o.oneSetPerFunction);
    dlg.cbAlarmBeep->setChecked(o.alarmBeep);
    // Rows of an earlier filling go first, or each band would be listed twice. The table takes
    // ownership of the items set below.
    dlg.tblAlarms->setRowCount(0);
    for (const AlarmBand &b : o.alarms) {
        const int row = dlg.tblAlarms->rowCount();
        dlg.tblAlarms->insertRow(row);
        dlg.tblAlarms->setItem(row, 0, new QTableWidgetItem(b.set));
        // Twelve significant digits hide binary rounding: 0.30000000000000004 shows as 0.3. A
        // limit that is not set gives an empty cell, which fromDialog() turns back into no limit.
        dlg.tblAlarms->setItem(
            row, 1,
            new QTableWidgetItem(b.hasLower ? QString::number(b.lower, 'g', 12) : QString()));
        dlg.tblAlarms->setItem(
            row, 2,
            new QTableWidgetItem(b.hasUpper ? QString::number(b.upper, 'g', 12) : QString()));
    }
}

// The record is taken by value, so what the dialog does not show, such as the window geometry or
// the serial port, comes back unchanged.
StoredOptions fromDialog(const OptionDialog &dlg, StoredOptions o)
{
    o.language = dlg.cbLanguage->currentData().toString();
    o.sampleRate = dlg.sbSampleRate->value();
    o.infinite = dlg.infinite->isChecked();
    o.skipRepeat = dlg.cbSkipRepeat->isChecked();
    o.samplePoints = dlg.sbSamplePoints->value();
    o.reconnect = dlg.cbReconnect->isChecked();
    o.logReadings = dlg.cbLogReadings->isChecked();
    o.logFile = dlg.edtLogFile->text().trimmed();
    o.oneSetPerFunction = dlg.cbOneSetPerFunction->isChecked();
    o.alarmBeep = dlg.cbAlarmBeep->isChecked();
    o.alarms.clear();
    // A cell that was never filled has no item; it counts as empty text.
    const auto cell = [&dlg](int row, int column) {
        const QTableWidgetItem *item = dlg.tblAlarms->item(row, column);
        return item ? item->text().trimmed() : QString();
    };
    for (int row = 0; row < dlg.tblAlarms->rowCount(); ++row) {
        AlarmBand b;
        b.set = cell(row, 0);
        bool ok = false;
        // A decimal comma is taken as a point: the limits are typed, not pasted from code.
        b.lower = cell(row, 1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        b.hasLower = ok && std::isfinite(b.lower);
        b.upper = cell(row, 2).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        b.hasUpper = ok && std::isfinite(b.upper);
        if (b.isSet())
            o.alarms.append(b);
    }
    return o;
}

bool needsRestart(const StoredOptions &before, const StoredOptions &after)
{
    // Compares what the texts lead to and not the texts themselves: going from an unknown language
    // to "EN" changes nothing on screen.
    return effectiveLanguage(before.language) != effectiveLanguage(after.language);
}

} // namespace OptionsBinding
