/*
 * Turns key presses into modal dialogs, and their accepted answers into setters and queries on the
 * driver. A press goes through FunctionKeys::keyAction() to one handler; setters are called before
 * the queries that read the new state back. The answers arrive later in the slots ending in
 * Updated, which refresh the labels and the range list. The labels, the setting shown on keys 3 to
 * 5 and the range list are shared between the two directions, so a handler that sends a change
 * relies on those slots to show it.
 */
#include "FunctionKeyPanel.h"

#include "DlgFun.h"
#include "DlgIntAdj.h"
#include "DlgNormal.h"
#include "DlgRange.h"
#include "DlgTempSetting.h"
#include "FunInfo.h"
#include "FunctionLists.h"
#include "Zerlin.h"
#include "dlgMath.h"

#include <QCoreApplication>

namespace {

// These texts belong to the main window's translation context; lupdate lists them there.
class WidgetText
{
    Q_DECLARE_TR_FUNCTIONS(Widget)
};

// Runs `dlg` modally and deletes it; `onAccepted` reads its answer before that. A dialog
// destroyed while it runs (its parent went away) counts as cancelled.
template<class Dialog, class Fn>
bool runDialog(Dialog *dlg, Fn onAccepted)
{
    // exec() runs its own event loop, in which the parent and with it the dialog can be destroyed.
    // The guard then turns null, and dlg must be neither read nor deleted again.
    QPointer<Dialog> guard(dlg);
    const int result = dlg->exec();
    if (!guard)
        return false;
    const bool accepted = result == QDialog::Accepted;
    // The callback is the last chance to read the dialog, so callers copy what they need into
    // locals. On a cancel those locals keep the values they were initialised with.
    if (accepted)
        onAccepted(*dlg);
    delete dlg;
    return accepted;
}

} // namespace

// The list for the Function command is built once, so the driver must not be null and its
// catalogue must already be filled here. The range list stays empty until the first function or
// terminal report.
FunctionKeyPanel::FunctionKeyPanel(Zerlin *driver, QWidget *dialogParent, QObject *parent)
    : QObject(parent)
    , driver(driver)
    , dialogParent(dialogParent)
    , functions(FunctionLists::displayFunctions(driver->functions()))
{
}

QString FunctionKeyPanel::label(int key) const
{
    // Keys count from 1 and the array from 0: key 6 reads labels[5], while 0 or 7 gives an empty
    // string.
    return key >= 1 && key <= keyCount ? labels[key - 1] : QString();
}

void FunctionKeyPanel::setLabel(int key, const QString &text)
{
    // The key is used as an index unchecked, so callers must pass 1 to keyCount. The signal goes
    // out even when the text is the same as before.
    labels[key - 1] = text;
    emit labelChanged(key, text);
}

void FunctionKeyPanel::setSettingLabel(int key, FunctionKeys::KeyAction action, const QString &text)
{
    // For example, an impedance answer that arrives after a change from DC voltage to current
    // finds Terminal as the action of key 3 and is dropped.
    if (FunctionKeys::keyAction(key, driver->currentFunction()) != action)
        return;
    // Remembered beside the text, so that functionUpdated() can tell whether the label still fits
    // the key after a change of function.
    shownSetting[key - 1] = action;
    setLabel(key, text);
}

void FunctionKeyPanel::disableControls()
{
    emit controlsChanged(false);
}

void FunctionKeyPanel::pressKey(int key)
{
    // Read once per press: a handler given this descriptor keeps working on it even if the meter
    // reports another function while the dialog is open. A null descriptor yields None, so the
    // press does nothing.
    const FunInfo *cur = driver->currentFunction();
    switch (FunctionKeys::keyAction(key, cur)) {
    case FunctionKeys::KeyAction::None:
        break;
    case FunctionKeys::KeyAction::ProbeSetting:
        probeSetting(cur);
        break;
    case FunctionKeys::KeyAction::Beeper:
        beeper();
        break;
    case FunctionKeys::KeyAction::Range:
        range(cur);
        break;
    case FunctionKeys::KeyAction::Rate:
        rate(cur);
        break;
    case FunctionKeys::KeyAction::Threshold:
        threshold();
        break;
    case FunctionKeys::KeyAction::InputImpedance:
        inputImpedance();
        break;
    case FunctionKeys::KeyAction::Terminal:
        terminal(cur);
        break;
    case FunctionKeys::KeyAction::Relative:
        relative(cur);
        break;
    case FunctionKeys::KeyAction::TemperatureUnit:
        temperatureUnit();
        break;
    }
}

void FunctionKeyPanel::probeSetting(const FunInfo *cur)
{
    const QList<FunInfo *> catalogue = driver->functions();
    const QStringList codes = FunctionLists::sensorCodes(catalogue);
    auto *dlg = new DlgTempSetting(codes, FunctionLists::sensorCode(cur), dialogParent);
    // Index 1 of the reference box stands for "FIX" and index 0 for "INT"; the same mapping is
    // used in reverse when the answer is sent.
    const bool fixedReference = driver->rjunType() == QLatin1String("FIX");
    dlg->ui->sbR0_1->setValue(driver->rtdResistance());
    dlg->ui->sbR0_2->setValue(driver->frtdResistance());
    dlg->ui->cbTCType->setCurrentText(driver->tcType());
    dlg->ui->cbTCRef->setCurrentIndex(fixedReference ? 1 : 0);
    dlg->setReferenceValues(driver->rjun(), driver->rjunOffsetAdj());

    // Only what the user changed goes to the meter: a value the dialog could not show as the
    // meter has it (out of the field's range, more decimals) must not come back rounded.
    struct Shown
    {
        double rtd, frtd;
        QString tcType;
        bool fixed;
    };
    // Read back from the widgets after filling them, not taken from the driver. If a field with
    // two decimals were given 100.123, it would hold 100.12 both before and after, compare equal
    // and send nothing.
    const Shown before{dlg->ui->sbR0_1->value(), dlg->ui->sbR0_2->value(),
                       dlg->ui->cbTCType->currentText(), fixedReference};
    int selection = -1;
    Shown after = before;
    double offset = 0;
    bool offsetEdited = false;
    // Everything needed later is copied here, because runDialog() deletes the dialog before it
    // returns.
    const bool accepted = runDialog(dlg, [&](DlgTempSetting &d) {
        selection = d.selection;
        after = {d.ui->sbR0_1->value(), d.ui->sbR0_2->value(), d.ui->cbTCType->currentText(),
                 d.ui->cbTCRef->currentIndex() == 1};
        offset = d.referenceValue();
        offsetEdited = d.referenceValueEdited();
    });
    // The selection is an index into codes, so a negative or too large one means that no sensor
    // was chosen.
    if (!accepted || selection < 0 || selection >= codes.size())
        return;
    const FunInfo *sensor = FunctionLists::sensorFunction(catalogue, codes.at(selection));
    if (!sensor)
        return;

    // A parameter counts as changed only if it belongs to the chosen sensor: editing the
    // thermocouple type and then choosing an RTD sends the sensor but not the type.
    const bool sensorChanged = !sameFunction(sensor, cur);
    const bool frtd = isFunction(sensor, QLatin1String("TEMP"), QLatin1String("FRTD"));
    const bool rtd = isFunction(sensor, QLatin1String("TEMP"), QLatin1String("RTD"));
    const bool tc = isFunction(sensor, QLatin1String("TC"));
    const bool r0Changed = (frtd && after.frtd != before.frtd) || (rtd && after.rtd != before.rtd);
    const bool typeChanged = tc && after.tcType != before.tcType;
    const bool referenceChanged = tc && after.fixed != before.fixed;
    const bool offsetChanged = tc && offsetEdited;
    // Accepting the dialog with nothing changed must stop here, before the controls are switched
    // off, since no query would follow whose answer could bring them back.
    if (!sensorChanged && !r0Changed && !typeChanged && !referenceChanged && !offsetChanged)
        return;

    disableControls();
    // The sensor goes first, so that the parameters after it apply to a sensor already selected.
    if (sensorChanged)
        driver->setTempSensor(sensor);
    if (r0Changed)
        driver->setRtdResistance(sensor, frtd ? after.frtd : after.rtd);
    if (typeChanged)
        driver->setTcType(after.tcType);
    if (referenceChanged)
        driver->setRjunType(after.fixed ? QStringLiteral("FIX") : QStringLiteral("INT"));
    // The dialog has a single reference number with two meanings: the reference value itself when
    // fixed, an adjustment otherwise. The mode just chosen decides, not the one in force when the
    // dialog opened, which is why the mode is sent before it.
    if (offsetChanged) {
        if (after.fixed)
            driver->setRjun(offset);
        else
            driver->setRjunOffsetAdj(offset);
    }
    // Asked only after all setters, so that the answers describe the finished change. The settings
    // are queried for the new sensor, not for the function the press started from.
    driver->queryConf();
    driver->queryFunctionSettings(sensor);
}

void FunctionKeyPanel::beeper()
{
    // The current value is named as the items are, so that it is checked in every language.
    const QString on = WidgetText::tr("On");
    const QString off = WidgetText::tr("Off");
    int selection = -1;
    if (!runDialog(new DlgNormal({on, off}, driver->contBeep() ? on : off, dialogParent),
                   [&](DlgNormal &d) { selection = d.selection; })
        || selection < 0)
        return;
    // The items were listed as On, Off, so index 0 means on. The order of the list and this test
    // must change together.
    driver->setContBeep(selection == 0);
    driver->queryContBeep();
}

void FunctionKeyPanel::range(const FunInfo *cur)
{
    // Null is a real answer here: an accepted dialog without a range means automatic ranging. Only
    // the result of runDialog() tells that from a cancel, so there is no test for null beside it.
    const FunInfo *selection = nullptr;
    if (!runDialog(new DlgRange(ranges, cur, driver->rangeAuto(), dialogParent),
                   [&](DlgRange &d) { selection = d.selection; }))
        return;
    disableControls();
    if (!selection) {
        driver->setRangeAuto(cur, true);
        driver->queryConf();
        driver->queryFunctionSettings(cur);
    } else {
        // From here on the chosen descriptor stands for the range, so the settings are queried
        // with it and not with cur.
        driver->setRange(selection);
        driver->queryConf();
        driver->queryFunctionSettings(selection);
    }
}

void FunctionKeyPanel::rate(const FunInfo *cur)
{
    int selection = -1;
    // Shown in the window's language, like the key's label; the order gives the rate code.
    static const char *const names[]
        = {QT_TRANSLATE_NOOP("Widget", "Slow"), QT_TRANSLATE_NOOP("Widget", "Medium"),
           QT_TRANSLATE_NOOP("Widget", "Fast")};
    const QString answer = driver->nplcText();
    // The driver's text is turned into a code first, so that the matching item can be found
    // whatever the language of the window.
    const int answerCode = rateCode(answer);
    QStringList items;
    QString current = answer;
    for (const char *name : names) {
        items << WidgetText::tr(name);
        // The size just after appending is the position counted from 1, which is the rate code:
        // with code 2 the second pass makes the translated "Medium" current. If no code matches,
        // current keeps the driver's own text.
        if (items.size() == answerCode)
            current = items.last();
    }
    if (!runDialog(new DlgNormal(items, current, dialogParent),
                   [&](DlgNormal &d) { selection = d.selection; })
        || selection + 1 <= 0)
        return;
    disableControls();
    // The dialog counts from 0 and the rate code from 1, so "Fast" at index 2 is sent as 3.
    driver->setNplc(selection + 1, cur);
    driver->queryNplc(cur);
}

void FunctionKeyPanel::threshold()
{
    auto *dlg = new DlgIntAdj(dialogParent);
    dlg->setValue(driver->contThreshold());
    int value = 0;
    // The zero in value is never compared after a cancel, because the condition stops at the
    // failed dialog. An unchanged threshold sends nothing; it is compared with what the driver
    // holds when the dialog closes, not when it opened.
    if (!runDialog(dlg, [&](DlgIntAdj &d) { value = d.value(); })
        || value == driver->contThreshold())
        return;
    driver->setContThreshold(value);
    driver->queryContThreshold();
}

void FunctionKeyPanel::inputImpedance()
{
    const QString autoText = WidgetText::tr("Auto");
    const QString fixed = QStringLiteral("10M");
    int selection = -1;
    if (!runDialog(
            new DlgNormal({autoText, fixed}, driver->impAuto() ? autoText : fixed, dialogParent),
            [&](DlgNormal &d) { selection = d.selection; })
        || selection < 0)
        return;
    disableControls();
    // Index 0 is the automatic setting and index 1 the fixed 10M; the flag is all that is sent.
    driver->setImpAuto(selection == 0);
    driver->queryImpAuto();
}

void FunctionKeyPanel::terminal(const FunInfo *cur)
{
    const QString small = QStringLiteral("200mA");
    const QString big = QStringLiteral("10A");
    // The translated text is only for the dialog. The setter gets the untranslated one, so a
    // translation cannot change what the driver is told.
    const QString smallItem = WidgetText::tr("200mA");
    int selection = -1;
    if (!runDialog(new DlgNormal({smallItem, big},
                                 driver->terminal() == QLatin1String("Small") ? smallItem : big,
                                 dialogParent),
                   [&](DlgNormal &d) { selection = d.selection; })
        || selection < 0)
        return;
    disableControls();
    // The meter names its terminals by their rating; "Small" and "Big" are only how the
    // driver keeps its answer.
    driver->setTerminal(cur, selection == 0 ? small : big);
    driver->queryConf();
    driver->queryFunctionSettings(cur);
    driver->queryTerminal(cur);
}

void FunctionKeyPanel::relative(const FunInfo *)
{
    // Computed from the state last reported: a second press before the answer is back
    // repeats the first.
    driver->setRelState(!driver->relState());
    // The label stays as it is until the answer reaches relativeUpdated(). The controls stay on,
    // in line with FunctionKeys::disablesControls().
    driver->queryRelState();
    driver->queryRelData();
    driver->queryScaleState();
}

void FunctionKeyPanel::temperatureUnit()
{
    // The order fixes the meaning of the index below: 0 is C, 1 is F and 2 is K. The symbols are
    // for display; the setter gets the plain letter.
    const QStringList items{temperatureSymbol(QStringLiteral("C")),
                            temperatureSymbol(QStringLiteral("F")), QStringLiteral("K")};
    int selection = -1;
    if (!runDialog(new DlgNormal(items, temperatureSymbol(driver->tempUnit()), dialogParent),
                   [&](DlgNormal &d) { selection = d.selection; })
        || selection < 0)
        return;
    disableControls();
    driver->setTempUnit(selection == 2   ? QStringLiteral("K")
                        : selection == 1 ? QStringLiteral("F")
                                         : QStringLiteral("C"));
    driver->queryTempUnit();
}

void FunctionKeyPanel::chooseFunction()
{
    const FunInfo *cur = driver->currentFunction();
    const FunInfo *chosen = nullptr;
    // Choosing the function already in use counts as a cancel, so the labels are not cleared for
    // nothing.
    if (!runDialog(new DlgFun(functions, cur, dialogParent),
                   [&](DlgFun &d) { chosen = d.selection; })
        || !chosen || sameFunction(chosen, cur))
        return;
    disableControls();
    // The labels describe the old function. The remembered settings are reset together with them,
    // because an empty key must count as showing None.
    for (int key = 1; key <= keyCount; ++key) {
        shownSetting[key - 1] = FunctionKeys::KeyAction::None;
        setLabel(key, QString());
    }
    driver->setFunction(chosen, true);
    driver->queryConf();
    driver->queryConf();
    driver->queryFunctionSettings(chosen);
    driver->queryScaleState();
}

void FunctionKeyPanel::openMath()
{
    // Nothing is left to read from the dialog afterwards, so the callback is empty and the result
    // is ignored.
    runDialog(new dlgMath(driver, dialogParent), [](dlgMath &) {});
}

void FunctionKeyPanel::functionUpdated(const FunInfo *fi)
{
    // Holds all ranges of the function at first; for current, a terminal report then narrows the
    // list to the ranges of that terminal.
    ranges = FunctionLists::rangeFunctions(driver->functions(), fi);
    setLabel(1, FunctionKeys::key1ForFunction(fi, driver->rangeAuto()));
    setLabel(2, FunctionKeys::key2ForFunction(fi));
    // The function may have changed on the meter's front panel or while the link was down: a
    // key whose meaning went with the old function is emptied until its answer arrives.
    for (int key = 3; key <= 5; ++key) {
        // Going from DC voltage to current changes key 3 from InputImpedance to Terminal, so its
        // old text is cleared. Going from DC to AC voltage leaves key 4 at Relative, so its text
        // stays and does not flicker.
        if (FunctionKeys::keyAction(key, fi) != shownSetting[key - 1]) {
            shownSetting[key - 1] = FunctionKeys::KeyAction::None;
            setLabel(key, QString());
        }
    }
}

void FunctionKeyPanel::rangeAutoUpdated(const FunInfo *fi, bool autoOn)
{
    setLabel(1, FunctionKeys::rangeLabel(fi, autoOn));
}

void FunctionKeyPanel::rangeUpdated(const FunInfo *fi)
{
    // A range report carries no automatic state, so the one the driver holds decides between
    // "Auto" and the range value.
    rangeAutoUpdated(fi, driver->rangeAuto());
}

void FunctionKeyPanel::beeperUpdated(bool on)
{
    setLabel(1, FunctionKeys::beeperLabel(on));
}

void FunctionKeyPanel::nplcUpdated(int rate)
{
    setLabel(2, FunctionKeys::rateLabel(rate));
}

void FunctionKeyPanel::impedanceUpdated(bool autoOn)
{
    setSettingLabel(3, FunctionKeys::KeyAction::InputImpedance,
                    FunctionKeys::inputImpedanceLabel(autoOn));
}

void FunctionKeyPanel::terminalUpdated(const QString &terminal)
{
    // Rebuilt from the whole catalogue and not from the present list, so that switching from one
    // terminal to the other brings back the ranges left out before.
    ranges
        = FunctionLists::terminalRanges(driver->functions(), driver->currentFunction(), terminal);
    setSettingLabel(3, FunctionKeys::KeyAction::Terminal, FunctionKeys::terminalLabel(terminal));
}

void FunctionKeyPanel::relativeUpdated(bool on)
{
    setSettingLabel(4, FunctionKeys::KeyAction::Relative, FunctionKeys::relativeLabel(on));
}

void FunctionKeyPanel::tempUnitUpdated(const QString &unit)
{
    setSettingLabel(5, FunctionKeys::KeyAction::TemperatureUnit,
                    FunctionKeys::temperatureUnitLabel(unit));
}
