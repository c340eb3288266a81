/*
 * Encodes a picture on a worker thread and reports on the object's own thread. start() runs save()
 * in the worker, which leaves its result in `ok` and `error`; the finished handler waits for the
 * worker before reading them. The atomic flag carries a cancel across the threads.
 */
#include "PictureExport.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QThread>

PictureExport::PictureExport(QObject *parent)
    : QObject(parent)
{
}

PictureExport::~PictureExport()
{
    cancelled = true;
    if (worker) {
        worker->wait();
        delete worker;
    }
}

bool PictureExport::save(const QImage &image, const QString &path,
                         const std::atomic<bool> &cancelled, QString *error)
{
    if (image.isNull()) {
        *error = QStringLiteral("There is no picture.");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // The suffix picks the encoder: "chart.png" gives "png".
    QImageWriter writer(&file, QFileInfo(path).suffix().toLatin1());
    if (!writer.write(image)) {
        *error = writer.errorString();
        file.cancelWriting();
        return false;
    }
    // Looked at once, after encoding; `error` stays untouched on this path.
    if (cancelled) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool PictureExport::start(const QImage &image, const QString &path)
{
    if (worker)
        return false;
    cancelled = false;
    worker = QThread::create([this, image, path] {
        QString why;
        ok = save(image, path, cancelled, &why);
        error = why;
    });
    connect(worker, &QThread::finished, this, [this] {
        worker->wait();
        delete worker;
        // Cleared before the signal, so that a slot may start the next save.
        worker = nullptr;
        emit finished(ok && !cancelled, cancelled, error);
    });
    worker->start();
    return true;
}

void PictureExport::cancel()
{
    cancelled = true;
}
