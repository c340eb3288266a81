#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <atomic>

class QThread;

// Writes a picture to a file on a worker thread, so that encoding a large picture does not hold
// the window. The file is replaced only by a complete picture; Cancel leaves it as it was.
class PictureExport : public QObject
{
    Q_OBJECT
public:
    explicit PictureExport(QObject *parent = nullptr);
    // Cancels a running save and waits for it.
    ~PictureExport() override;

    // Starts writing `image` to `path` in the format its suffix names; false while another save
    // runs.
    bool start(const QImage &image, const QString &path);
    void cancel();
    bool isBusy() const { return worker != nullptr; }

    // The save itself, on any thread: true when the file holds the whole picture.
    static bool save(const QImage &image, const QString &path, const std::atomic<bool> &cancelled,
                     QString *error);

signals:
    void finished(bool ok, bool cancelled, const QString &error);

private:
    QThread *worker = nullptr;
    std::atomic<bool> cancelled{false};
    bool ok = false;
    QString error;
};
