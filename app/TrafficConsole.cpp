/*
 * Shows recorded link traffic as text lines. While the dock is visible, listen keeps the driver's
 * tap recording and a 100 ms timer running; collect takes the events, formats them and hands them
 * to append, which stores them in `lines` and passes on to the view what the filter lets through.
 * The view is only a picture of `lines`: pausing holds back the view and not the store, and refill
 * rebuilds it. Saving reads `lines` too, so it includes what arrived during a pause.
 */
#include "TrafficConsole.h"

#include "Messages.h"
#include "SaveFileDialog.h"
#include "TimeFormats.h"
#include "Zerlin.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

TrafficConsole::TrafficConsole(Zerlin *driver, QWidget *parent)
    : QDockWidget(tr("Traffic"), parent)
    , askFileName([](QWidget *parent) {
        return SaveFileDialog::ask(parent, tr("Save the traffic to a text file"),
                                   tr("Text file (*.txt)"), QStringLiteral("txt"));
    })
    , inform(Messages::information)
    , driver(driver)
{
    setObjectName(QStringLiteral("dwTraffic"));
    toggleViewAction()->setObjectName(QStringLiteral("actionTraffic"));

    auto *contents = new QWidget(this);
    auto *layout = new QVBoxLayout(contents);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QHBoxLayout;
    pause = new QCheckBox(tr("Pause"), contents);
    pause->setObjectName(QStringLiteral("cbTrafficPause"));
    filter = new QLineEdit(contents);
    filter->setObjectName(QStringLiteral("edtTrafficFilter"));
    filter->setPlaceholderText(tr("Filter"));
    // No clear button: Qt's fade animation for it outlives a console closed mid-fade and is
    // never freed.
    auto *clear = new QPushButton(tr("Clear"), contents);
    clear->setObjectName(QStringLiteral("btnTrafficClear"));
    auto *saveButton = new QPushButton(tr("Save…"), contents);
    saveButton->setObjectName(QStringLiteral("btnTrafficSave"));
    bar->addWidget(pause);
    bar->addWidget(filter, 1);
    bar->addWidget(clear);
    bar->addWidget(saveButton);
    layout->addLayout(bar);
    view = new QPlainTextEdit(contents);
    view->setObjectName(QStringLiteral("edtTraffic"));
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The same limit as for `lines`, so the view sheds its oldest lines by itself as new ones are
    // appended.
    view->setMaximumBlockCount(ringLines);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(view);
    setWidget(contents);

    poll.setInterval(100);
    connect(&poll, &QTimer::timeout, this, &TrafficConsole::collect);
    // Recorded only while someone looks: a closed (or tabbed away) console costs the driver
    // nothing but a flag.
    connect(this, &QDockWidget::visibilityChanged, this, &TrafficConsole::listen);
    // Lines that came in during the pause are in `lines` but not in the view; rebuilding it on
    // resuming brings them in.
    connect(pause, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            refill();
    });
    connect(filter, &QLineEdit::textChanged, this, &TrafficConsole::refill);
    // Both must be emptied: with `lines` left filled, the next refill would bring the old text
    // back.
    connect(clear, &QPushButton::clicked, this, [this] {
        lines.clear();
        view->clear();
    });
    connect(saveButton, &QPushButton::clicked, this, &TrafficConsole::saveThroughDialog);
}

TrafficConsole::~TrafficConsole()
{
    // Nothing takes the events once the console is gone, so recording is switched off. `driver` is
    // null here if the driver was destroyed first.
    if (driver)
        driver->trafficTap().setListening(false);
}

TrafficConsole *TrafficConsole::addTo(QMainWindow *window, Zerlin *driver, QMenu *windowsMenu)
{
    auto *console = new TrafficConsole(driver, window);
    window->addDockWidget(Qt::BottomDockWidgetArea, console);
    console->hide();
    windowsMenu->addAction(console->toggleViewAction());
    return console;
}

// Backslashes are doubled so that the text stays unambiguous: the byte 0x07 becomes \x07, while a
// backslash followed by the characters x07 becomes \\x07.
QString TrafficConsole::escaped(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        // Plain char may be signed; without the cast a byte such as 0xB0 would be negative and
        // would not come out as \xb0.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n')
            text += QLatin1String("\\n");
        else if (c == '\r')
            text += QLatin1String("\\r");
        else if (c == '\\')
            text += QLatin1String("\\\\");
        else if (u >= 0x20 && u < 0x7f)
            text += QLatin1Char(c);
        else
            text += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return text;
}

QString TrafficConsole::lineText(const TrafficEvent &event)
{
    // Uses the offset in force at the event's own time, unlike collect, which applies the current
    // one to a whole batch.
    return lineText(event, QDateTime::fromMSecsSinceEpoch(event.atMs).offsetFromUtc());
}

QString TrafficConsole::lineText(const TrafficEvent &event, int utcOffsetSecs)
{
    // The local time from the offset known for the batch: a time zone look-up per line would
    // cost more than the rest of the line.
    constexpr qint64 day = 24 * 3600 * 1000;
    // The remainder of a negative number is negative in C++, so a day is added and the remainder
    // taken again. 00:30 UTC on the first day of the epoch is 1800000 ms; at an offset of -3600 s
    // it becomes -1800000, then 84600000, which is 23:30. The result is always below one day and
    // fits an int.
    const qint64 ms = ((event.atMs + qint64(utcOffsetSecs) * 1000) % day + day) % day;
    const QString time = QTime::fromMSecsSinceStartOfDay(int(ms)).toString(TimeFormats::clockMs());
    const QString rtt = tr("%1 ms").arg(event.roundTripMs);
    switch (event.kind) {
    case TrafficEvent::Sent:
        // Both arguments go into one arg() call, so a "%1" or "%2" inside the traffic is not taken
        // for a placeholder.
        return QStringLiteral("%1 > %2").arg(time, escaped(event.bytes));
    case TrafficEvent::WriteFailed:
        return QStringLiteral("%1 ! %2").arg(time, tr("not sent: %1").arg(escaped(event.bytes)));
    case TrafficEvent::Received:
        return QStringLiteral("%1 < %2  (%3)").arg(time, escaped(event.bytes), rtt);
    case TrafficEvent::NotUnderstood:
        return QStringLiteral("%1 < %2  (%3) %4")
            .arg(time, escaped(event.bytes), rtt, tr("not understood"));
    case TrafficEvent::NoReply:
        return QStringLiteral("%1 ! %2").arg(time, tr("no reply (time-out after %1)").arg(rtt));
    }
    return QString();
}

// Recording and polling are switched together, so events do not pile up with no one taking them.
// Lines already kept survive hiding the dock.
void TrafficConsole::listen(bool on)
{
    if (!driver)
        return;
    driver->trafficTap().setListening(on);
    if (on)
        poll.start();
    else
        poll.stop();
}

void TrafficConsole::collect()
{
    if (!driver)
        return;
    quint64 dropped = 0;
    const std::vector<TrafficEvent> events = driver->trafficTap().take(&dropped);
    // The notice about dropped events goes in ahead of the batch as an ordinary line, so it is
    // filtered, kept and saved like the others.
    QStringList fresh;
    if (dropped > 0)
        fresh << tr("… %1 lines left out: the meter talked faster than they could be kept")
                     .arg(dropped);
    // Only the newest lines can stay; the older ones need no text.
    const size_t skip = events.size() > size_t(ringLines) ? events.size() - ringLines : 0;
    const int offset = QDateTime::currentDateTime().offsetFromUtc();
    // With 7000 events `skip` is 2000 and the newest 5000 are formatted; with 5000 or fewer it is
    // 0.
    for (size_t i = skip; i < events.size(); ++i)
        fresh << lineText(events[i], offset);
    append(fresh);
}

void TrafficConsole::append(const QStringList &fresh)
{
    QStringList shown;
    for (const QString &line : fresh) {
        lines.push_back(line);
        // At most one line leaves for each one added, which is enough to hold the store at
        // ringLines.
        if (lines.size() > size_t(ringLines))
            lines.pop_front();
        if (passes(line))
            shown << line;
    }
    // One edit for the whole batch: a fast link brings thousands of lines a second, and the
    // view lays out each edit.
    if (!pause->isChecked() && !shown.isEmpty()) {
        // A batch can hold 5001 lines, the notice and 5000 events. The view would discard the
        // surplus at once, so it is cut off before it costs a layout.
        const int keep = qMin(shown.size(), ringLines);
        view->appendPlainText(shown.mid(shown.size() - keep).join(QLatin1Char('\n')));
    }
}

bool TrafficConsole::passes(const QString &line) const
{
    // The filter is matched against the finished line, so it also finds times, round-trip times
    // and texts such as "not understood".
    return filter->text().isEmpty() || line.contains(filter->text(), Qt::CaseInsensitive);
}

void TrafficConsole::refill()
{
    view->setPlainText(shownLines().join(QLatin1Char('\n')));
    // Replacing the text leaves the view at its start; the newest lines are at the end.
    view->moveCursor(QTextCursor::End);
}

QStringList TrafficConsole::shownLines() const
{
    QStringList shown;
    for (const QString &line : lines) {
        if (passes(line))
            shown << line;
    }
    return shown;
}

bool TrafficConsole::isPaused() const
{
    return pause->isChecked();
}

void TrafficConsole::setPaused(bool paused)
{
    // Goes through the check box so that its toggled handler runs and refills the view on
    // resuming.
    pause->setChecked(paused);
}

void TrafficConsole::setFilter(const QString &text)
{
    filter->setText(text);
}

// QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed save
// leaves an existing file as it was. It also remembers a failed write and then refuses to commit,
// which is why the writes are not checked one by one. `error` must not be null and is set only on
// failure.
bool TrafficConsole::save(const QString &path, QString *error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    for (const QString &line : shownLines())
        file.write(line.toUtf8() + '\n');
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void TrafficConsole::saveThroughDialog()
{
    const QString path = askFileName(this);
    // An empty path means that no file was chosen, which is not a failure and gets no message.
    if (path.isEmpty())
        return;
    QString error;
    if (!save(path, &error))
        inform(this, SaveFileDialog::withReason(tr("The traffic could not be saved."),
                                                SaveFileDialog::writeProblem(path, error)));
}
