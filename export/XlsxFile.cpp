#include "XlsxFile.h"

#include "CellValue.h"
#include "Spreadsheet.h"
#include "TimeFormats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QVector>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Number formats are shared workbook objects; one per format text.
class Formats
{
public:
    explicit Formats(lxw_workbook *book)
        : book(book)
    {
    }
    lxw_format *get(const QString &numberFormat)
    {
        if (numberFormat.isEmpty())
            return nullptr;
        const auto it = cache.constFind(numberFormat);
        if (it != cache.constEnd())
            return *it;
        lxw_format *f = workbook_add_format(book);
        if (f)
            format_set_num_format(f, numberFormat.toUtf8().constData());
        cache.insert(numberFormat, f);
        return f;
    }

private:
    lxw_workbook *book;
    QHash<QString, lxw_format *> cache;
};

// Writes one cell; returns the libxlsxwriter status.
lxw_error writeCell(lxw_worksheet *ws, int row, int column, const CellValue &v, lxw_format *format,
                    Formats &formats)
{
    const lxw_row_t r = lxw_row_t(row - 1);
    const lxw_col_t c = lxw_col_t(column - 1);
    switch (v.kind) {
    case CellValue::Kind::Empty:
        return LXW_NO_ERROR;
    case CellValue::Kind::Number:
        return worksheet_write_number(ws, r, c, v.number, format);
    case CellValue::Kind::Boolean:
        return worksheet_write_boolean(ws, r, c, v.number != 0, format);
    case CellValue::Kind::DateTime: {
        lxw_datetime dt{v.year, v.month, v.day, v.hour, v.minute, v.second};
        // A date-time without a number format of its own would show as a bare day count.
        if (!format)
            format = formats.get(QString::fromLatin1(TimeFormats::spreadsheet()));
        return worksheet_write_datetime(ws, r, c, &dt, format);
    }
    case CellValue::Kind::Text:
        return worksheet_write_string(ws, r, c, v.text.toUtf8().constData(), format);
    }
    return LXW_NO_ERROR;
}

// Column widths that show what the column holds: a date-time needs 19 characters, a text its
// length (within reason); numbers keep the default width.
class ColumnWidths
{
public:
    void note(int column, const CellValue &v)
    {
        int chars = 0;
        if (v.kind == CellValue::Kind::DateTime)
            chars = 19;
        else if (v.kind == CellValue::Kind::Text)
            chars = std::min(int(v.text.size()), 60);
        else
            return;
        if (widths.size() < column)
            widths.resize(column);
        widths[column - 1] = std::max(widths[column - 1], chars);
    }
    void apply(lxw_worksheet *ws) const
    {
        for (int c = 0; c < widths.size(); ++c)
            if (widths[c] > 8)
                worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c] + 1.5, nullptr);
    }

private:
    QVector<int> widths;
};

bool writeSheet(const Spreadsheet::Workbook &book, lxw_worksheet *ws,
                const Spreadsheet::Sheet &sheet, Formats &formats, QString *error)
{
    const CellRect used = sheet.usedRect();
    if (!used.isValid())
        return true;
    ColumnWidths widths;
    // Rows go out in order: the workbook is written with constant memory, row by row.
    for (int row = used.top; row <= used.bottom; ++row) {
        if (book.isCancelRequested()) {
            *error = XlsxFile::cancelledText();
            return false;
        }
        for (int column = used.left; column <= used.right; ++column) {
            const CellValue v = CellValue::fromVariant(sheet.value(row, column));
            if (v.kind == CellValue::Kind::Empty)
                continue;
            lxw_format *format = formats.get(sheet.numberFormat(row, column));
            const lxw_error rc = writeCell(ws, row, column, v, format, formats);
            if (rc != LXW_NO_ERROR) {
                *error = QStringLiteral("Sheet \"%1\", cell %2: %3")
                             .arg(sheet.name(), CellAddress::format({row, column, row, column}),
                                  QString::fromLatin1(lxw_strerror(rc)));
                return false;
            }
            widths.note(column, v);
        }
    }
    widths.apply(ws);
    // The rows are spooled to a temporary file; a write that failed there (a full disk) would
    // otherwise only show as a truncated sheet in the finished file.
    if (ws->optimize_tmpfile
        && (std::fflush(ws->optimize_tmpfile) != 0 || std::ferror(ws->optimize_tmpfile))) {
        *error = QStringLiteral("Sheet \"%1\": %2").arg(sheet.name(), systemError(errno));
        return false;
    }
    return true;
}

mode_t creationMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

QString XlsxFile::cancelledText()
{
    return QStringLiteral("Cancelled.");
}

bool XlsxFile::save(const Spreadsheet::Workbook &book, const QString &fileName, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    if (fileName.isEmpty()) {
        *error = QStringLiteral("No file name.");
        return false;
    }
    const QFileInfo target(fileName);
    if (target.isDir()) {
        *error = QStringLiteral("%1 is a folder.").arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        *error
            = QStringLiteral("The folder %1 does not exist.").arg(QDir::toNativeSeparators(folder));
        return false;
    }

    // The temporary file sits beside the target, so that the final rename cannot cross file
    // systems and replaces the target in one step.
    QString tempPath;
    {
        QTemporaryFile temp(folder + QStringLiteral("/.") + target.fileName()
                            + QStringLiteral(".XXXXXX"));
        temp.setAutoRemove(false);
        if (!temp.open()) {
            *error = QStringLiteral("Cannot write in %1: %2")
                         .arg(QDir::toNativeSeparators(folder), temp.errorString());
            return false;
        }
        tempPath = temp.fileName();
    }
    bool committed = false;
    const auto removeTemp = qScopeGuard([&] {
        if (!committed)
            QFile::remove(tempPath);
    });

    // libxlsxwriter spools sheet rows to unnamed files; keep them on the target's file system
    // too, so that a full disk there also fails the final write.
    QByteArray spoolDir = QFile::encodeName(folder);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = spoolDir.data();
    lxw_workbook *xlsx = workbook_new_opt(QFile::encodeName(tempPath).constData(), &options);
    if (!xlsx) {
        *error = QStringLiteral("Cannot start the workbook in %1.")
                     .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    Formats formats(xlsx);
    const Spreadsheet::Sheets *sheets = book.sheets();
    for (int i = 1; i <= sheets->count(); ++i) {
        const Spreadsheet::Sheet *sheet = sheets->item(i);
        lxw_worksheet *ws = workbook_add_worksheet(xlsx, sheet->name().toUtf8().constData());
        if (!ws) {
            *error = QStringLiteral("Cannot add the sheet \"%1\".").arg(sheet->name());
            lxw_workbook_free(xlsx);
            return false;
        }
        if (!writeSheet(book, ws, *sheet, formats, error)) {
            lxw_workbook_free(xlsx);
            return false;
        }
    }
    const lxw_error rc = workbook_close(xlsx);
    if (rc != LXW_NO_ERROR) {
        *error
            = QStringLiteral("Cannot write %1: %2")
                  .arg(QDir::toNativeSeparators(fileName), QString::fromLatin1(lxw_strerror(rc)));
        return false;
    }

    // Packing the workbook cannot be interrupted; a cancel that came meanwhile still keeps
    // the old file.
    if (book.isCancelRequested()) {
        *error = cancelledText();
        return false;
    }
    const QByteArray tempName = QFile::encodeName(tempPath);
    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    // The new file gets what the old one had, or what a new file gets.
    struct stat old;
    const mode_t mode
        = ::stat(targetName.constData(), &old) == 0 ? (old.st_mode & 07777) : creationMode();
    ::chmod(tempName.constData(), mode);
    if (!syncFile(tempPath)) {
        *error = QStringLiteral("Cannot write %1: %2")
                     .arg(QDir::toNativeSeparators(fileName), systemError(errno));
        return false;
    }
    if (::rename(tempName.constData(), targetName.constData()) != 0) {
        *error = QStringLiteral("Cannot replace %1: %2")
                     .arg(QDir::toNativeSeparators(fileName), systemError(errno));
        return false;
    }
    committed = true;
    syncFile(folder); // the rename itself; a failure here does not undo a complete file
    return true;
}
