#include "FileOpener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {
bool openWithDesktop(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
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
