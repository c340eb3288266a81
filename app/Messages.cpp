#include "Messages.h"

#include <QMessageBox>

namespace Messages {

void information(QWidget *parent, const QString &text)
{
    QMessageBox::information(parent, QString(), text, QMessageBox::Ok);
}

void critical(QWidget *parent, const QString &text, const QString &detail)
{
    QMessageBox box(QMessageBox::Critical, QString(), text, QMessageBox::Ok, parent);
    box.setInformativeText(detail);
    box.exec();
}

void warningLater(QWidget *parent, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

} // namespace Messages
