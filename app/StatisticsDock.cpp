/*
 * Keeps statistics of the active data set and shows them as a grid of labels. Readings announced
 * by the manager go through add into `whole`, and a 200 ms timer leads to refresh, which turns the
 * figures into text. A change of set goes through restart, and the chart's cursors go through
 * showSpan, which fills a separate `span`; figures() picks one of the two, so `whole` keeps
 * growing while a span is shown. The table of rows, the result of rows() and the labels share one
 * index, so their order must agree.
 */
#include "StatisticsDock.h"

#include "DMMChart.h"

#include "DisplayData.h"
#include "DisplayDataManager.h"
#include "DmmData.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace {

// The figures in the order they are shown; the unit column says whether a figure carries the
// set's unit.
enum class Kind { Count, Value, Rate, Time };
struct Row
{
    // Source text, marked for translation here and looked up with tr() where it is used, because
    // the table exists before any translator is installed.
    const char *name;
    Kind kind;
};
// The order is part of the logic: rows() expects the five Value rows from index 1 on and takes the
// next-to-last row for the first time. Moving or inserting a row needs a matching change there.
const Row rowsShown[] = {
    {QT_TRANSLATE_NOOP("StatisticsDock", "Count"), Kind::Count},
    {QT_TRANSLATE_NOOP("StatisticsDock", "Minimum"), Kind::Value},
    {QT_TRANSLATE_NOOP("StatisticsDock", "Maximum"), Kind::Value},
    {QT_TRANSLATE_NOOP("StatisticsDock", "Mean"), Kind::Value},
    {QT_TRANSLATE_NOOP("StatisticsDock", "Std. deviation"), Kind::Value},
    {QT_TRANSLATE_NOOP("StatisticsDock", "Peak to peak"), Kind::Value},
    {QT_TRANSLATE_NOOP("StatisticsDock", "Readings/s"), Kind::Rate},
    {QT_TRANSLATE_NOOP("StatisticsDock", "First"), Kind::Time},
    {QT_TRANSLATE_NOOP("StatisticsDock", "Last"), Kind::Time},
};
constexpr int rowCount = int(sizeof rowsShown / sizeof rowsShown[0]);

QString number(double v, int digits)
{
    // C locale: the copied figures paste into any spreadsheet as numbers.
    return QString::number(v, 'g', digits);
}

} // namespace

StatisticsDock::StatisticsDock(DisplayDataManager *manager, QWidget *parent)
    : QDockWidget(tr("Statistics"), parent)
    , manager(manager)
    , caption(new QLabel)
    , showTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("dwStatistics"));
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    caption->setObjectName(QStringLiteral("lblStatisticsSet"));
    // With its width ignored, a long set name cannot force the dock wider.
    caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(caption, 0, 0, 1, 4);
    // Two columns of figures under the chart, so that the chart keeps its width and most of
    // its height.
    const int perColumn = (rowCount + 1) / 2;
    // With 9 rows perColumn is 5: i = 4 goes to grid row 5, column 0, and i = 5 starts the right
    // half at row 1, column 2. Row 0 belongs to the caption.
    for (int i = 0; i < rowCount; ++i) {
        auto *value = new QLabel;
        value->setObjectName(QStringLiteral("lblStat%1").arg(i));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // As wide as a long figure from the start: a figure that grows must not move the
        // layout while readings come in.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        value->setMinimumWidth(
            value->fontMetrics().horizontalAdvance(QStringLiteral("-00000.0000 mV")));
        const int row = 1 + i % perColumn;
        const int column = 2 * (i / perColumn);
        grid->addWidget(new QLabel(tr(rowsShown[i].name)), row, column);
        grid->addWidget(value, row, column + 1);
        values << value;
    }
    auto *copy = new QPushButton(tr("Copy"));
    copy->setObjectName(QStringLiteral("btnCopyStatistics"));
    // The right half has one figure fewer than the left, so its last row is free for the button.
    grid->addWidget(copy, perColumn, 2, 1, 2, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // The empty row below takes the spare height and keeps the figures together at the top.
    grid->setRowStretch(perColumn + 1, 1);
    setWidget(content);

    showTimer->setSingleShot(true);
    showTimer->setInterval(200);
    connect(showTimer, &QTimer::timeout, this, &StatisticsDock::refresh);
    connect(copy, &QPushButton::clicked, this, &StatisticsDock::copyToClipboard);
    connect(manager, &DisplayDataManager::dmmDataAdd, this, &StatisticsDock::add);
    connect(manager, &DisplayDataManager::activeDisplayDataChanged, this,
            [this](DisplayData *active) { restart(active); });
    connect(manager, &DisplayDataManager::displayDataRemoved, this,
            [this](const DisplayData *removed) {
                // The pointer serves only as a key here and is not dereferenced. The entry must
                // go, or a later set created at the same address could find figures that are not
                // its own.
                kept.erase(removed);
                if (removed == set) {
                    // Cleared before restart, which would otherwise put the figures back into
                    // `kept` under the removed set's address.
                    set = nullptr;
                    restart(nullptr);
                }
            });
    restart(manager->activeDisplayData());
    // Opened, it takes the height its figures need and leaves the rest to the chart.
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        auto *window = qobject_cast<QMainWindow *>(parentWidget());
        if (visible && window && !isFloating())
            window->resizeDocks({this}, {widget()->sizeHint().height()}, Qt::Vertical);
    });
}

StatisticsDock *StatisticsDock::addTo(QMainWindow *window, QDockWidget *chartDock, DMMChart *chart,
                                      DisplayDataManager *manager, QMenu *windowsMenu)
{
    auto *dock = new StatisticsDock(manager, window);
    dock->toggleViewAction()->setObjectName(QStringLiteral("actionStatistics"));
    // The split divides the chart dock's area, so that dock must already be placed in the window.
    window->splitDockWidget(chartDock, dock, Qt::Vertical);
    dock->hide();
    connect(chart, &DMMChart::cursorSpanChanged, dock, &StatisticsDock::showSpan);
    windowsMenu->addAction(dock->toggleViewAction());
    return dock;
}

QString StatisticsDock::unitOfSet(const QString &name)
{
    // Sections count from 0: "DCV_mV_2" gives "mV", and a name without an underscore gives an
    // empty string, which is shown as no unit.
    return name.section(QLatin1Char('_'), 1, 1);
}

// Makes `active` the current set, or none when it is null. A span refers to positions in the set
// being left, so it is dropped.
void StatisticsDock::restart(const DisplayData *active)
{
    // The figures of the set left are kept: switching back costs nothing however long it is.
    if (set)
        kept[set.data()] = whole;
    set = active;
    shownSpan = false;
    // Kept figures are used again only if they cover the set as it is now. A set left at 100
    // readings (say 98 counted and 2 skipped) that has 103 on return is computed afresh.
    const auto found = active ? kept.find(active) : kept.end();
    if (found != kept.end() && found->second.count() + found->second.skipped() == active->size())
        whole = found->second;
    else
        whole = active ? SetStatistics::ofSpan(*active, 0, active->size() - 1) : SetStatistics();
    // While a set is active its figures live in `whole` and are stored again when it is left. The
    // erase comes after the copy above because it invalidates `found`.
    if (active)
        kept.erase(active);
    refresh();
}

void StatisticsDock::add(const DmmData *reading)
{
    if (!reading)
        return;
    if (set != manager->activeDisplayData()) {
        // A set appeared without a change of the active one being announced yet.
        restart(manager->activeDisplayData());
        // restart takes its figures from the set itself, so the reading is not added on top of
        // them.
        return;
    }
    // Overloads are counted as skipped rather than ignored: count plus skipped has to match the
    // size of the set, which restart checks before it reuses kept figures.
    if (reading->overload() || reading->inputOverload())
        whole.skip();
    else
        whole.add(reading->value(), reading->time());
    scheduleShow();
}

void StatisticsDock::showSpan(int firstIndex, int lastIndex)
{
    // The chart says (-1, -1) when its cursors are taken away.
    if (!set || firstIndex < 0 || lastIndex < 0) {
        showWholeSet();
        return;
    }
    // The cursors may come in either order: (41, 7) becomes 7 to 41, both included, and the
    // caption counts from 1, "readings 8 to 42". The span is computed once here; readings added
    // later do not change it.
    shownSpan = true;
    spanFirst = qMin(firstIndex, lastIndex);
    spanLast = qMax(firstIndex, lastIndex);
    span = SetStatistics::ofSpan(*set, spanFirst, spanLast);
    refresh();
}

void StatisticsDock::showWholeSet()
{
    shownSpan = false;
    refresh();
}

void StatisticsDock::scheduleShow()
{
    // A running timer is left alone. Starting it again with each reading would push the update
    // back for as long as readings come faster than the interval.
    if (!showTimer->isActive())
        showTimer->start();
}

// Returns one pair for each entry of rowsShown, in the same order, with empty strings where a
// figure has no meaning yet. `withDate` also selects the higher precision, so it stands for the
// copied form as a whole.
QList<QPair<QString, QString>> StatisticsDock::rows(bool withDate) const
{
    const SetStatistics &s = figures();
    const QString unit = set ? unitOfSet(set->name()) : QString();
    const bool any = s.count() > 0;
    QList<QPair<QString, QString>> out;
    for (int i = 0; i < rowCount; ++i) {
        QString value;
        QString rowUnit;
        switch (rowsShown[i].kind) {
        case Kind::Count:
            value = QString::number(s.count());
            if (s.skipped())
                value += QLatin1Char(' ') + tr("(+%1 without value)").arg(s.skipped());
            break;
        case Kind::Value: {
            // Must follow the order of the Value rows, since row i reads v[i - 1]: "Peak to peak"
            // is row 5 and reads v[4]. Only the deviation (v[3]) is cut to 6 digits; peak to peak
            // gets 9 or 12 like the others.
            const double v[] = {s.minimum(), s.maximum(), s.mean(), s.deviation(), s.peakToPeak()};
            // Mean and extremes to more digits than a reading carries (all of them when
            // copied); the spread to a few.
            const int which = i - 1;
            if (any) {
                value = number(v[which], which == 3 ? 6 : withDate ? 12 : 9);
                rowUnit = unit;
            }
            break;
        }
        case Kind::Rate:
            // One reading spans no time, so a rate needs at least two.
            if (s.count() > 1) {
                value = QString::number(s.rate(), 'f', 3);
                rowUnit = QStringLiteral("1/s");
            }
            break;
        case Kind::Time:
            if (any)
                value = (i == rowCount - 2 ? s.firstTime() : s.lastTime())
                            .toString(withDate ? QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")
                                               : QStringLiteral("hh:mm:ss.zzz"));
            break;
        }
        out.append({value, rowUnit});
    }
    return out;
}

// The first line is the caption as the label holds it, so refresh must have run for it to name the
// current set or span.
QString StatisticsDock::text() const
{
    QStringList lines{caption->text()};
    const auto shown = rows(true);
    for (int i = 0; i < rowCount; ++i)
        lines << tr(rowsShown[i].name) + QLatin1Char('\t') + shown.at(i).first + QLatin1Char('\t')
                     + shown.at(i).second;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void StatisticsDock::refresh()
{
    // This call covers whatever update was pending, so the timer need not fire for it.
    showTimer->stop();
    if (!set)
        caption->setText(tr("No data set"));
    else if (shownSpan)
        caption->setText(
            tr("%1, readings %2 to %3").arg(set->name()).arg(spanFirst + 1).arg(spanLast + 1));
    else
        caption->setText(set->name());
    const auto shown = rows(false);
    for (int i = 0; i < rowCount; ++i) {
        const QString &unit = shown.at(i).second;
        values.at(i)->setText(unit.isEmpty() ? shown.at(i).first
                                             : shown.at(i).first + QLatin1Char(' ') + unit);
    }
}

void StatisticsDock::copyToClipboard()
{
    // The labels may lag behind by up to one timer interval; this makes the dock show the same
    // state that is copied.
    refresh();
    QApplication::clipboard()->setText(text());
}
