#include "Messages.h"

#include <QMessageBox>

namespace Messages {

void information(QWidget *parent, const QString &text)
{
    QMessageBox::information(parent, QString(), text, QMessageBox::Ok);
}

void critical(QWidget *parent, const QString &text)
{
    QMessageBox::critical(parent, QString(), text, QMessageBox::Ok);
}

} // namespace Messages
