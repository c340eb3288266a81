#pragma once

#include "PictureExport.h"
#include "RecordExport.h"

#include <QSignalSpy>

// Exports run in the background: these wait, on the export's own signal, until the one that
// may have started has ended (true when none runs by then).
inline bool exportEnded(RecordExport &exporter, int timeoutMs = 120000)
{
    if (!exporter.isBusy())
        return true;
    QSignalSpy done(&exporter, &RecordExport::finished);
    return done.wait(timeoutMs) || !exporter.isBusy();
}

inline bool pictureWritten(PictureExport &picture, int timeoutMs = 60000)
{
    if (!picture.isBusy())
        return true;
    QSignalSpy done(&picture, &PictureExport::finished);
    return done.wait(timeoutMs) || !picture.isBusy();
}
