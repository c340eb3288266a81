#pragma once

#include "SetStatistics.h"

#include <QDockWidget>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <unordered_map>

class DMMChart;
class DisplayData;
class DisplayDataManager;
class DmmData;
class QLabel;
class QMainWindow;
class QMenu;
class QTimer;

// The dock beside the chart with the program's own statistics of the active data set (or of
// a span of it), kept up to date reading by reading, and copied to the clipboard on request.
class StatisticsDock : public QDockWidget
{
    Q_OBJECT
public:
    StatisticsDock(DisplayDataManager *manager, QWidget *parent = nullptr);
    // Made for the window, under its chart dock, closed until the user opens it from the
    // Windows menu (the saved window state remembers it), following the chart's cursors.
    static StatisticsDock *addTo(QMainWindow *window, QDockWidget *chartDock, DMMChart *chart,
                                 DisplayDataManager *manager, QMenu *windowsMenu);

    const SetStatistics &figures() const { return shownSpan ? span : whole; }
    // The figures as the dock shows them: one "name<TAB>value<TAB>unit" line each.
    QString text() const;
    // The unit of a set, read from its name ("DCV_mV" -> "mV").
    static QString unitOfSet(const QString &name);

public slots:
    // The same figures for readings `first` to `last` of the active set (the chart's cursors).
    void showSpan(int firstIndex, int lastIndex);
    // Back to the whole set.
    void showWholeSet();
    void copyToClipboard();

private:
    void restart(const DisplayData *set);
    void add(const DmmData *reading);
    // Shows the figures at most a few times a second, however fast readings come.
    void scheduleShow();
    void refresh();
    // Value and unit of each figure, as shown; times with their date or not.
    QList<QPair<QString, QString>> rows(bool withDate) const;

    DisplayDataManager *manager;
    QPointer<const DisplayData> set;
    SetStatistics whole;
    std::unordered_map<const DisplayData *, SetStatistics> kept;
    SetStatistics span;
    bool shownSpan = false;
    int spanFirst = 0;
    int spanLast = 0;
    QLabel *caption;
    QList<QLabel *> values;
    QTimer *showTimer;
};
