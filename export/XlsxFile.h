#pragma once

#include <QString>

namespace Spreadsheet {
class Workbook;
}

// Writes a workbook as an Office Open XML file (.xlsx), streaming the sheets row by row.
namespace XlsxFile {
// The file at `fileName` is replaced only by a complete workbook: it is written beside the
// target under a temporary name and renamed over it at the end. On failure the target is
// as it was, no temporary file is left, and `error` says why.
bool save(const Spreadsheet::Workbook &book, const QString &fileName, QString *error);
// The error of a save that the workbook's cancel check stopped.
QString cancelledText();
} // namespace XlsxFile
