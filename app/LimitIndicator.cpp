#include "LimitIndicator.h"

#include "DmmData.h"
#include "Zerlin.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>

#include <algorithm>

LimitIndicator::LimitIndicator(Zerlin *driver, QLabel *label, QObject *parent)
    : QObject(parent)
    , driver(driver)
    , label(label)
{
    connect(driver, &Zerlin::limitStateUpdate, this, &LimitIndicator::limitStateChanged);
    // The driver drops what was queued before the link is up; it is set up once the meter
    // has told its function.
    connect(driver, &Zerlin::opened, this, [this] { askOnFunction = true; });
    connect(driver, &Zerlin::funUpdated, this, &LimitIndicator::functionReported);
}

LimitIndicator::Verdict LimitIndicator::judge(double value, double lower, double upper)
{
    if (lower > upper)
        std::swap(lower, upper);
    if (value > upper)
        return Verdict::High;
    if (value < lower)
        return Verdict::Low;
    return Verdict::Pass;
}

QString LimitIndicator::text(Verdict verdict)
{
    switch (verdict) {
    case Verdict::High:
        return QCoreApplication::translate("Widget", "HIGH");
    case Verdict::Low:
        return QCoreApplication::translate("Widget", "LOW");
    case Verdict::Pass:
        break;
    }
    return QCoreApplication::translate("Widget", "PASS");
}

void LimitIndicator::showReading(const DmmData &reading)
{
    if (!label)
        return;
    // Called for every reading: an empty label is left alone rather than laid out again.
    if (!driver->limitState()) {
        if (!label->text().isEmpty())
            label->clear();
        return;
    }
    bool ok = false;
    const double value
        = QLocale::c().toDouble(QString::fromLatin1(reading.rawText()).trimmed(), &ok);
    if (!ok) {
        label->clear();
        return;
    }
    label->setText(text(judge(value, driver->limitLower(), driver->limitUpper())));
}

void LimitIndicator::limitStateChanged(bool on)
{
    if (!on && label)
        label->clear();
}

void LimitIndicator::functionReported()
{
    if (!askOnFunction)
        return;
    askOnFunction = false;
    // Limits may have been set on the meter's front panel or in an earlier session.
    driver->queryLimitLower();
    driver->queryLimitUpper();
    driver->queryLimitState();
}
