#pragma once

#include "TrafficTap.h"

#include <QDockWidget>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

class QCheckBox;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class Zerlin;

// The traffic console: a dock that shows the conversation with the meter as it happens
// (commands, replies with their round-trip time, replies not understood, time-outs), with
// pause, a filter and save to a text file. It keeps the newest lines only, and the driver
// records traffic only while the dock is shown.
class TrafficConsole : public QDockWidget
{
    Q_OBJECT
public:
    // Lines kept (and shown at most).
    static constexpr int ringLines = 5000;

    TrafficConsole(Zerlin *driver, QWidget *parent = nullptr);
    ~TrafficConsole() override;

    // A console docked at the bottom of `window`, hidden, with its entry in `windowsMenu`.
    static TrafficConsole *addTo(QMainWindow *window, Zerlin *driver, QMenu *windowsMenu);

    // The line the console shows for one event.
    static QString lineText(const TrafficEvent &event);
    // The same with the local time's offset from UTC given.
    static QString lineText(const TrafficEvent &event, int utcOffsetSecs);
    // Bytes as text: printable ASCII as it is, line ends and other bytes escaped (\n, \x07).
    static QString escaped(const QByteArray &bytes);

    // Takes what the driver recorded since the last time (the dock does this ten times a
    // second while it is shown).
    void collect();
    // The lines the filter lets through, oldest first: what is shown and what Save writes.
    QStringList shownLines() const;
    bool isPaused() const;
    void setPaused(bool paused);
    void setFilter(const QString &text);
    // Writes the shown lines to `path`; false (and why in `*error`) when it cannot.
    bool save(const QString &path, QString *error) const;

    // Asks for the file Save writes; tests put their own function here.
    std::function<QString(QWidget *parent)> askFileName;
    std::function<void(QWidget *parent, const QString &text)> inform;

private:
    void listen(bool on);
    void append(const QStringList &fresh);
    void refill();
    bool passes(const QString &line) const;
    void saveThroughDialog();

    QPointer<Zerlin> driver;
    std::deque<QString> lines;
    QTimer poll;
    QPlainTextEdit *view;
    QCheckBox *pause;
    QLineEdit *filter;
};
