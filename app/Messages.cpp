/*
 * Builds the program's message boxes and shared texts. Apart from warningLater(), the box
 * functions block until the user answers. Texts are translated at each call, so they follow the
 * translator installed at that moment.
 */
#include "Messages.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace Messages {

void information(QWidget *parent, const QString &text)
{
    QMessageBox::information(parent, QString(), text, QMessageBox::Ok);
}

void critical(QWidget *parent, const QString &text, const QString &detail)
{
    QMessageBox box(QMessageBox::Critical, QString(), text, QMessageBox::Ok, parent);
    // An empty detail adds nothing to the box.
    box.setInformativeText(detail);
    box.exec();
}

void warningLater(QWidget *parent, const QString &text)
{
    // On the heap because show() returns at once; a local box would vanish with this function.
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

bool confirmDiscard(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    // Pressing Enter without choosing keeps the data.
    box.setDefaultButton(QMessageBox::No);
    // The toolkit's own button texts are not in the program's catalogue.
    box.button(QMessageBox::Yes)->setText(QCoreApplication::translate("Widget", "Yes"));
    box.button(QMessageBox::No)->setText(QCoreApplication::translate("Widget", "No"));
    return box.exec() == QMessageBox::Yes;
}

QString dataIsEmpty()
{
    return QCoreApplication::translate("Widget", "Data is empty.");
}

QString liveTableFull(int points)
{
    // The number goes in after translation, so the catalogue needs one entry for every limit.
    return QCoreApplication::translate("Widget",
                                       "Live table full at %1 points: new readings go to the "
                                       "All table only")
        .arg(points);
}

} // namespace Messages
