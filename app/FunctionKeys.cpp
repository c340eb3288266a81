/*
 * Decides what each soft key means for a measurement function and builds the label texts. No state
 * is kept: every result follows from the arguments and the installed translation. FunctionKeyPanel
 * uses keyAction() both to run a press and to judge whether a report still belongs on a key, so a
 * changed case there affects both. The label functions share one two-line form, the setting above
 * its value.
 */
#include "FunctionKeys.h"

#include "FunInfo.h"
#include "LcdText.h"

#include <QCoreApplication>

namespace FunctionKeys {

namespace {

// These texts belong to the main window's translation context; lupdate lists them there.
class WidgetText
{
    Q_DECLARE_TR_FUNCTIONS(Widget)
};

QString label(const QString &setting, const QString &value)
{
    // The line break stays even without a value: "Beeper" with an empty value gives "Beeper\n", so
    // the setting keeps its place on the upper line until the value is known.
    return setting + QLatin1Char('\n') + value;
}

bool isDcVoltage(const FunInfo *fi)
{
    return isFunction(fi, QLatin1String("VOLT"), QLatin1String("DC"));
}

bool isContinuity(const FunInfo *fi)
{
    return isFunction(fi, QLatin1String("CONT"));
}

bool isDiode(const FunInfo *fi)
{
    return isFunction(fi, QLatin1String("DIOD"));
}

} // namespace

KeyAction keyAction(int key, const FunInfo *fi)
{
    // Before a function is known no key has a meaning, and the tests below can rely on a
    // descriptor.
    if (!fi)
        return KeyAction::None;
    switch (key) {
    case 1:
        if (isTemperature(fi))
            return KeyAction::ProbeSetting;
        if (isContinuity(fi))
            return KeyAction::Beeper;
        // Range is what remains after temperature, continuity and diode are ruled out, so a newly
        // added function gets the range key unless it is excluded here.
        return isDiode(fi) ? KeyAction::None : KeyAction::Range;
    case 2:
        if (hasRateSetting(fi))
            return KeyAction::Rate;
        return isContinuity(fi) ? KeyAction::Threshold : KeyAction::None;
    case 3:
        if (isDcVoltage(fi))
            return KeyAction::InputImpedance;
        // Tested without a sub-keyword, so that DC and AC current both get the terminal key.
        return isFunction(fi, QLatin1String("CURR")) ? KeyAction::Terminal : KeyAction::None;
    case 4:
        return showsRelative(fi) ? KeyAction::Relative : KeyAction::None;
    case 5:
        return isTemperature(fi) ? KeyAction::TemperatureUnit : KeyAction::None;
    default:
        return KeyAction::None;
    }
}

bool disablesControls(KeyAction action)
{
    // There is no default case, which lets a compiler warn when a new action is not sorted into
    // either group. The groups must match the handlers in FunctionKeyPanel that call
    // disableControls().
    switch (action) {
    case KeyAction::ProbeSetting:
    case KeyAction::Range:
    case KeyAction::Rate:
    case KeyAction::InputImpedance:
    case KeyAction::Terminal:
    case KeyAction::TemperatureUnit:
        return true;
    case KeyAction::None:
    case KeyAction::Beeper:
    case KeyAction::Threshold:
    case KeyAction::Relative:
        return false;
    }
    return false;
}

QString key1ForFunction(const FunInfo *fi, bool rangeAuto)
{
    if (!fi || isDiode(fi))
        return QString();
    if (isTemperature(fi))
        return WidgetText::tr("Probe\nSetting");
    // Must come before the general range label: for frequency and period the header gives the
    // range itself, whether or not ranging is automatic.
    if (isFreqOrPeriod(fi))
        return label(WidgetText::tr("Range"), LcdText::functionHeader(fi, rangeAuto));
    // The state of the beeper is not known from the function; beeperLabel() fills it in when the
    // meter reports it.
    if (isContinuity(fi))
        return label(WidgetText::tr("Beeper"), QString());
    return rangeLabel(fi, rangeAuto);
}

QString key2ForFunction(const FunInfo *fi)
{
    // Empty for the other functions because a rate is shown only once it has been reported,
    // through rateLabel().
    return isContinuity(fi) ? WidgetText::tr("Threshold") : QString();
}

QString rangeLabel(const FunInfo *fi, bool autoOn)
{
    // Translated like every other setting name, so that a Chinese window shows no English.
    return label(WidgetText::tr("Range"),
                 autoOn ? WidgetText::tr("Auto") : LcdText::rangeValue(fi));
}

QString beeperLabel(bool on)
{
    return label(WidgetText::tr("Beeper"), on ? WidgetText::tr("On") : WidgetText::tr("Off"));
}

QString rateLabel(int rate)
{
    QString value;
    if (rate == 1)
        value = WidgetText::tr("Slow");
    else if (rate == 2)
        value = WidgetText::tr("Medium");
    else if (rate == 3)
        value = WidgetText::tr("Fast");
    return label(WidgetText::tr("Rate"), value);
}

QString inputImpedanceLabel(bool autoOn)
{
    return label(WidgetText::tr("Input Z"),
                 autoOn ? WidgetText::tr("Auto") : QStringLiteral("10M"));
}

QString terminalLabel(const QString &terminal)
{
    return label(WidgetText::tr("Terminal"), terminal == QLatin1String("Small")
                                                 ? QStringLiteral("200mA")
                                                 : QStringLiteral("10A"));
}

bool showsRelative(const FunInfo *fi)
{
    return !isContinuity(fi) && !isDiode(fi);
}

QString relativeLabel(bool on)
{
    return label(WidgetText::tr("Relative"), on ? WidgetText::tr("On") : WidgetText::tr("Off"));
}

QString temperatureUnitLabel(const QString &tempUnit)
{
    return label(WidgetText::tr("Units"), temperatureSymbol(tempUnit));
}

} // namespace FunctionKeys
