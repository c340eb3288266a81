#include "FileOpener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {
// Whether the desktop names an application for the file's type; true when it cannot tell.
// xdg-open itself would start and fail later, out of our sight.
bool desktopHasHandler(const QString &path)
{
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return true;
    QProcess p;
    p.start(query, {QStringLiteral("query"), QStringLiteral("default"),
                    QMimeDatabase().mimeTypeForFile(path).name()});
    if (!p.waitForFinished(5000) || p.exitCode() != 0)
        return true;
    return !p.readAllStandardOutput().trimmed().isEmpty();
}

bool openWithDesktop(const QString &path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    return desktopHasHandler(file) && QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

FileOpener::Function &current()
{
    static FileOpener::Function f = openWithDesktop;
    return f;
}
} // namespace

bool FileOpener::open(const QString &path)
{
    return current()(path);
}

void FileOpener::replace(Function function)
{
    current() = function ? std::move(function) : Function(openWithDesktop);
}
