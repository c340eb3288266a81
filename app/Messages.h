#pragma once

#include <QString>

class QWidget;

// The one place the program shows message boxes: empty title, a single OK button.
namespace Messages {

void information(QWidget *parent, const QString &text);
// A warning that does not hold up the event loop: for trouble found while the program records
// unattended. The box deletes itself when closed.
void warningLater(QWidget *parent, const QString &text);
// `detail`, when not empty, is shown under the text (why a link failed, say).
void critical(QWidget *parent, const QString &text, const QString &detail = QString());

// Asks before something is thrown away: Yes goes on, No (and closing the box) keeps it.
bool confirmDiscard(QWidget *parent, const QString &text);

// The texts the window shows in more than one place.
// There is nothing to export or print.
QString dataIsEmpty();
// The Live table reached its sample-point limit.
QString liveTableFull(int points);

} // namespace Messages
