#include "SaveFileDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>

namespace {
QString &lastFolder()
{
    static QString folder;
    return folder;
}

// Less than this left, and a workbook of any size does not fit.
constexpr qint64 nearlyFullBytes = 1024 * 1024;
} // namespace

QString SaveFileDialog::withSuffix(const QString &answer, const QString &suffix)
{
    if (answer.isEmpty() || !QFileInfo(answer).suffix().isEmpty())
        return answer;
    return answer + QLatin1Char('.') + suffix;
}

QString SaveFileDialog::filterSuffix(const QString &filter)
{
    const int star = filter.indexOf(QLatin1String("(*."));
    if (star < 0)
        return QString();
    const int end = filter.indexOf(QRegularExpression(QStringLiteral("[ ;)]")), star + 3);
    return filter.mid(star + 3, end < 0 ? -1 : end - star - 3);
}

QString SaveFileDialog::startFolder()
{
    // The program's own folder is no place for the user's files: an installed program
    // cannot write there.
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void SaveFileDialog::rememberFolder(const QString &file)
{
    if (!file.isEmpty())
        lastFolder() = QFileInfo(file).absolutePath();
}

QString SaveFileDialog::ask(QWidget *parent, const QString &caption, const QString &filter,
                            const QString &suffix)
{
    QFileDialog dialog(parent, caption, startFolder(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    // With several filters the chosen one decides the type of the file, and so its suffix.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, suffix](const QString &chosen) {
                         const QString s = filterSuffix(chosen);
                         dialog.setDefaultSuffix(s.isEmpty() ? suffix : s);
                     });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    QString wanted = filterSuffix(dialog.selectedNameFilter());
    if (wanted.isEmpty())
        wanted = suffix;
    QString file = dialog.selectedFiles().first();
    // A name typed with the suffix of another of the filters gets the chosen one instead.
    const QString typed = QFileInfo(file).suffix();
    if (!typed.isEmpty() && typed.compare(wanted, Qt::CaseInsensitive) != 0
        && filter.contains(QStringLiteral("*.") + typed, Qt::CaseInsensitive))
        file.chop(typed.size() + 1);
    // A desktop's own dialog may not add the suffix itself.
    file = withSuffix(file, wanted);
    rememberFolder(file);
    return file;
}

QString SaveFileDialog::writeProblem(const QString &path, const QString &fallback)
{
    const QFileInfo target(path);
    const QString file = QDir::toNativeSeparators(target.absoluteFilePath());
    if (target.isDir())
        return QCoreApplication::translate("Widget", "%1 is a folder.").arg(file);
    // The nearest part of the path that exists tells what is wrong with the rest.
    QFileInfo folder(target.absolutePath());
    while (!folder.exists() && !folder.isRoot()
           && folder.absoluteFilePath() != folder.absolutePath())
        folder = QFileInfo(folder.absolutePath());
    const QString where = QDir::toNativeSeparators(folder.absoluteFilePath());
    if (!folder.isDir())
        return QCoreApplication::translate("Widget", "%1 is not a folder.").arg(where);
    if (folder.absoluteFilePath() != target.absolutePath())
        return QCoreApplication::translate("Widget", "The folder %1 does not exist.")
            .arg(QDir::toNativeSeparators(target.absolutePath()));
    const QStorageInfo storage(folder.absoluteFilePath());
    if (storage.isValid() && storage.isReadOnly())
        return QCoreApplication::translate("Widget", "%1 is on a read-only disk.").arg(where);
    if (!folder.isWritable() || (target.exists() && !target.isWritable()))
        return QCoreApplication::translate("Widget", "You have no permission to write in %1.")
            .arg(where);
    if (fallback.contains(QLatin1String("No space left"))
        || (storage.isValid() && storage.bytesAvailable() < nearlyFullBytes))
        return QCoreApplication::translate("Widget", "The disk is full.");
    return fallback;
}

QString SaveFileDialog::withReason(const QString &message, const QString &reason)
{
    return reason.isEmpty() ? message : message + QLatin1Char('\n') + reason;
}
