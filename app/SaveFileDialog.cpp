#include "SaveFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

QString SaveFileDialog::withSuffix(const QString &answer, const QString &suffix)
{
    if (answer.isEmpty() || !QFileInfo(answer).suffix().isEmpty())
        return answer;
    return answer + QLatin1Char('.') + suffix;
}

QString SaveFileDialog::ask(QWidget *parent, const QString &caption, const QString &filter,
                            const QString &suffix)
{
    QFileDialog dialog(parent, caption, QStringLiteral("."), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // A desktop's own dialog may not add the suffix itself.
    return withSuffix(dialog.selectedFiles().first(), suffix);
}
