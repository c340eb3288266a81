/*
 * Prints a table model through Qt's print preview. print() opens the preview, whose paintRequested
 * signal runs slotPaintRequested(); that fixes the layout and the row and column counts, and
 * paintPages() then draws page by page, pulling row texts from a callback. Short tables are
 * painted directly. For long ones a worker thread paints while the calling thread reads the model
 * in timer slices and hands the rows over through a RowStream, so the model is read on the calling
 * thread only. A shared stop flag and the stream's cancel end both sides together.
 */
#include "TablePrinter.h"

#include "TimeFormats.h"

#include "RowStream.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLine>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {
// Keeps the user's hands off a window for as long as it lives: the print preview must not ask
// for its pages again (a new page set-up, a print) while they are still being painted. Its
// own child dialogs, the progress dialog among them, stay usable.
class InputBlocker : public QObject
{
public:
    // The filter sits on the application and so sees events before the widgets do; with a null
    // window it is not installed and nothing is blocked.
    explicit InputBlocker(QWidget *window)
        : window(window)
    {
        if (window)
            qApp->installEventFilter(this);
    }
    ~InputBlocker() override
    {
        if (window)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Close: {
            auto *w = qobject_cast<QWidget *>(watched);
            // True swallows the event. Buttons and other child widgets of the preview match
            // through window(), while a child dialog is its own window() and passes.
            return w && window && w->window() == window;
        }
        default:
            return false;
        }
    }

private:
    QPointer<QWidget> window;
};
} // namespace

// Five row heights are set aside per page: three for the header band, one for the headings, one
// for the page number. For a 1000 by 1000 page and font height 16, the margin is 50 and a row 24,
// so (1000 - 120) / 24 gives 36 rows, and 100 rows take (100 + 35) / 36 = 3 pages.
TablePageLayout TablePageLayout::compute(int pageWidth, int pageHeight, int fontHeight, int rows,
                                         const QVector<int> &weights)
{
    TablePageLayout l;
    l.margin = pageWidth / 20;
    l.rowHeight = fontHeight + fontHeight / 2;
    l.headerHeight = 3 * l.rowHeight;
    // A page that cannot hold one row (or a font with no height) prints nothing.
    if (l.rowHeight > 0)
        l.rowsPerPage = std::max(0, (pageHeight - 5 * l.rowHeight) / l.rowHeight);
    // Rounds up, adding in 64 bits so that a huge row count cannot overflow. Without rows, pages
    // stays 0.
    if (l.rowsPerPage > 0 && rows > 0)
        l.pages = int((qint64(rows) + l.rowsPerPage - 1) / l.rowsPerPage);
    int weightSum = 0;
    for (int w : weights)
        weightSum += w;
    const double scale = weightSum > 0 ? double(pageWidth - 2 * l.margin) / weightSum : 0.0;
    // Truncation can leave the columns a few pixels short of the right margin; paintPages()
    // therefore draws the closing frame line at the margin, not at the end of the last column.
    for (int w : weights)
        l.columnWidths.append(int(w * scale));
    return l;
}

TablePrinter::TablePrinter(QAbstractItemModel *model, QObject *parent)
    : QObject(parent)
    , model(model)
{
}

// A null entry leaves no gap: the columns after it move up, and with them the model column each
// heading stands over.
void TablePrinter::setColumns(const QList<PrintColumn *> &columns)
{
    this->columns.clear();
    for (const PrintColumn *c : columns) {
        if (c)
            this->columns.append(*c);
    }
}

QString TablePrinter::cellText(const QVariant &value)
{
    // Compared as int because type() can also return ids, such as Float or Long, that
    // QVariant::Type has no name for.
    switch (int(value.type())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toLongLong());
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDateTime:
        return value.toDateTime().toString(TimeFormats::printed());
    default:
        return value.toString();
    }
}

void TablePrinter::print()
{
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintPreviewDialog dialog(&printer);
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowMinimizeButtonHint
                          | Qt::WindowMaximizeButtonHint);
    // Maximising is a request that a window manager carries out; where none does (or when the
    // user restores the window) the preview keeps this size rather than its narrow size hint.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Four fifths of the usable screen, centred: 1920 by 1080 gives 1536 by 864, offset by 192
        // and 108.
        const QRect available = screen->availableGeometry();
        const QSize size = available.size() * 8 / 10;
        dialog.setGeometry(QRect(available.topLeft()
                                     + QPoint((available.width() - size.width()) / 2,
                                              (available.height() - size.height()) / 2),
                                 size));
    }
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    // The preview may ask for its pages several times during exec(), and each request reads the
    // model afresh.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, &TablePrinter::slotPaintRequested);
    dialog.exec();
}

// The font is measured on the printer, so its height is in the same pixels as the page rectangle.
TablePageLayout TablePrinter::layoutWith(QPrinter *printer, const QFont &font12) const
{
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    const int rows = model ? model->rowCount() : 0;
    // paintPages() indexes both the widths and the columns up to its own C, so
    // slotPaintRequested() has to compute the same minimum.
    const int C = model ? std::min(model->columnCount(), columns.size()) : 0;
    QVector<int> weights;
    for (int i = 0; i < C; ++i)
        weights.append(columns.at(i).weight);
    return TablePageLayout::compute(page.width(), page.height(),
                                    QFontMetrics(font12, printer).height(), rows, weights);
}

TablePageLayout TablePrinter::pageLayout(QPrinter *printer) const
{
    QFont font12;
    font12.setPointSize(12);
    return layoutWith(printer, font12);
}

// R and C must be the counts that `l` was computed from. This can run on the worker thread, so it
// takes row texts only from `nextRow` and never touches the model.
void TablePrinter::paintPages(QPrinter *printer, const TablePageLayout &l, int R, int C,
                              const std::function<bool(QStringList *)> &nextRow,
                              const std::atomic<bool> &stop) const
{
    const int W = printer->pageLayout().paintRectPixels(printer->resolution()).width();
    QPainter p;
    if (!p.begin(printer))
        return;
    QFont font12 = p.font();
    font12.setPointSize(12);
    QFont font10 = p.font();
    font10.setPointSize(10);
    p.setFont(font12);

    const int r = l.rowHeight;
    const int b = l.headerHeight;
    const int n = l.rowsPerPage;
    const int margin = l.margin;
    // Taken once, so that every page carries the same time.
    const QString date = QDateTime::currentDateTime().toString(TimeFormats::printed());
    QStringList cells;

    for (int pg = 0; pg < l.pages && !stop; ++pg) {
        const int firstRow = pg * n;
        // The last page may be short: with 100 rows at 36 a page, the third gets 100 - 72 = 28,
        // and its frame ends there.
        const int k = std::min(n, R - firstRow);

        p.setFont(font12);
        const int titleWidth = p.fontMetrics().horizontalAdvance(title);
        p.drawText(QRect((W - titleWidth) / 2, 0, titleWidth, b), Qt::AlignCenter, title);

        p.setFont(font10);
        const int dateWidth = p.fontMetrics().horizontalAdvance(date);
        p.drawText(QRect(W - margin - dateWidth, 0, dateWidth, b), Qt::AlignRight | Qt::AlignBottom,
                   date);
        const QString pageText = QStringLiteral("%1/%2").arg(pg + 1).arg(l.pages);
        const int pageWidth = p.fontMetrics().horizontalAdvance(pageText);
        // Placed below the room for n rows, so the number stays at the same height on a short last
        // page.
        p.drawText(QRect(W - margin - pageWidth, b + r * (n + 1), pageWidth, r),
                   Qt::AlignRight | Qt::AlignBottom, pageText);

        p.setFont(font12);
        QVector<QLine> headLines;
        // 4 * r is b + r, the lower edge of the heading row, because the header band is three rows
        // high; the first table row starts there.
        headLines << QLine(margin, b, W - margin, b) << QLine(margin, 4 * r, W - margin, 4 * r);
        int x = margin;
        for (int i = 0; i < C; ++i) {
            const int w = l.columnWidths.at(i);
            headLines << QLine(x, b, x, b + r * (k + 1));
            p.drawText(QRect(x, b, w, r), Qt::AlignCenter, columns.at(i).title);
            x += w;
        }
        headLines << QLine(W - margin, b, W - margin, b + r * (k + 1));
        p.drawLines(headLines);

        QVector<QLine> rowLines;
        for (int j = 0; j < k; ++j) {
            if (!nextRow(&cells))
                break;
            const int y = 4 * r + j * r;
            x = margin;
            for (int i = 0; i < C; ++i) {
                const int w = l.columnWidths.at(i);
                p.drawText(QRect(x, y, w, r), Qt::AlignBottom | Qt::AlignHCenter, cells.value(i));
                rowLines << QLine(x, y + r, W - margin, y + r);
                x += w;
            }
        }
        p.drawLines(rowLines);

        // Only between pages, since a call after the last one would add a blank sheet.
        if (pg != l.pages - 1 && !stop)
            printer->newPage();
    }
    p.end();
}

// Matches columns by position: printed column i shows model column i. Needs a model, and belongs
// on the thread that reads the model.
QStringList TablePrinter::rowTexts(int row, int C) const
{
    QStringList cells;
    for (int i = 0; i < C; ++i)
        cells << cellText(model->data(model->index(row, i), Qt::DisplayRole));
    return cells;
}

void TablePrinter::slotPaintRequested(QPrinter *printer)
{
    if (!printer || !model)
        return;
    QFont font12;
    font12.setPointSize(12);
    const TablePageLayout l = layoutWith(printer, font12);
    // The table as it stands now; rows recorded while the pages are painted are not on them.
    const int R = l.pages > 0 ? model->rowCount() : 0;
    const int C = std::min(model->columnCount(), columns.size());
    std::atomic<bool> stop{false};
    cancelled = false;
    // Nothing sets `stop` on this path, so the painting runs through to the last page before
    // returning.
    if (R <= backgroundRows) {
        int row = 0;
        paintPages(
            printer, l, R, C,
            [&](QStringList *cells) {
                *cells = rowTexts(row++, C);
                return true;
            },
            stop);
        return;
    }

    // A long table: the pages are painted on a worker thread while this thread reads the rows
    // in slices and hands them over, so that the window goes on recording and drawing. The
    // preview dialog waits meanwhile (it would otherwise ask for the pages again).
    RowStream rows(2048);
    QThread *worker = QThread::create([&] {
        paintPages(
            printer, l, R, C,
            [&](QStringList *cells) {
                QVariantList v;
                if (!rows.next(&v))
                    return false;
                cells->clear();
                for (const QVariant &c : v)
                    *cells << c.toString();
                return true;
            },
            stop);
        // Also reached when painting ends early, for instance because the painter could not begin:
        // the pump then finds the stream cancelled and stops reading rows.
        rows.cancel();
    });
    // `stop` ends the page loop and marks the print as cancelled; cancelling the stream ends the
    // hand-over and keeps the pump from starting again.
    const auto halt = [&] {
        stop = true;
        rows.cancel();
    };
    QList<QMetaObject::Connection> watches;
    // Rows that go away cannot be read any more: the print stops with what it has.
    watches << connect(model, &QAbstractItemModel::modelAboutToBeReset, this, halt)
            << connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, halt);
    // Null when the slot was called directly rather than by the preview's signal; then no input is
    // blocked and the progress dialog has no parent.
    QPointer<QWidget> preview = qobject_cast<QWidget *>(sender());
    InputBlocker blocker(preview);
    QProgressDialog progress(tr("Preparing %1 rows for printing…").arg(R), tr("Cancel"), 0, R,
                             preview);
    // A modal progress dialog processes events inside setValue(), which could re-enter the pump's
    // handler.
    progress.setWindowModality(Qt::NonModal);
    progress.setMinimumDuration(300);
    // The value can reach R while the last page is still being painted; the dialog must not close
    // or reset itself at that point.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    connect(&progress, &QProgressDialog::canceled, this, halt);

    QEventLoop loop;
    // Connected before the worker starts. The signal arrives as a queued event, so loop.exec()
    // ends even if the worker finishes very early.
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer pump;
    pump.setSingleShot(true);
    int next = 0;
    // One slice reads until the stream is full, the rows run out or about 4 ms have passed, then
    // returns to the event loop.
    connect(&pump, &QTimer::timeout, this, [&] {
        QElapsedTimer slice;
        slice.start();
        int room = rows.room();
        while (next < R && room > 0 && !rows.isCancelled()) {
            QVariantList v;
            for (const QString &t : rowTexts(next, C))
                v << t;
            rows.push(std::move(v));
            ++next;
            --room;
            // The clock is read only once every 64 rows to keep the check cheap.
            if ((next & 63) == 0 && slice.nsecsElapsed() > 4000000)
                break;
        }
        progress.setValue(int(rows.taken()));
        // With all rows handed over, the stream is closed and the pump rests. Otherwise it returns
        // soon if only time ran out, and later if the stream was full and the worker has to catch
        // up.
        if (next >= R)
            rows.close();
        else if (!rows.isCancelled())
            pump.start(room > 0 ? 2 : 8);
    });
    QTimer shown;
    // The pump stops after the last row is handed over, while the worker may still be drawing;
    // this timer keeps the progress moving until then.
    connect(&shown, &QTimer::timeout, this, [&] { progress.setValue(int(rows.taken())); });
    shown.start(100);
    worker->start();
    pump.start(0);
    loop.exec();
    // finished is emitted shortly before the thread has really ended, and a QThread must not be
    // deleted while it runs.
    worker->wait();
    delete worker;
    // `halt` refers to locals of this call, while the model and this object live on; a later reset
    // would otherwise call into a dead stack frame.
    for (const QMetaObject::Connection &c : watches)
        disconnect(c);
    cancelled = stop;
}
