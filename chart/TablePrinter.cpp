#include "TablePrinter.h"

#include "TimeFormats.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLine>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <algorithm>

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
    if (l.rowsPerPage > 0 && rows > 0)
        l.pages = int((qint64(rows) + l.rowsPerPage - 1) / l.rowsPerPage);
    int weightSum = 0;
    for (int w : weights)
        weightSum += w;
    const double scale = weightSum > 0 ? double(pageWidth - 2 * l.margin) / weightSum : 0.0;
    for (int w : weights)
        l.columnWidths.append(int(w * scale));
    return l;
}

TablePrinter::TablePrinter(QAbstractItemModel *model, QObject *parent)
    : QObject(parent)
    , model(model)
{
}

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
        const QRect available = screen->availableGeometry();
        const QSize size = available.size() * 8 / 10;
        dialog.setGeometry(QRect(available.topLeft()
                                     + QPoint((available.width() - size.width()) / 2,
                                              (available.height() - size.height()) / 2),
                                 size));
    }
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, &TablePrinter::slotPaintRequested);
    dialog.exec();
}

TablePageLayout TablePrinter::layoutWith(QPrinter *printer, const QFont &font12) const
{
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    const int rows = model ? model->rowCount() : 0;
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

void TablePrinter::slotPaintRequested(QPrinter *printer)
{
    if (!printer || !model)
        return;
    const int W = printer->pageLayout().paintRectPixels(printer->resolution()).width();

    QPainter p;
    if (!p.begin(printer))
        return;
    QFont font12 = p.font();
    font12.setPointSize(12);
    QFont font10 = p.font();
    font10.setPointSize(10);
    p.setFont(font12);

    const int R = model->rowCount();
    const int C = std::min(model->columnCount(), columns.size());
    const TablePageLayout l = layoutWith(printer, font12);
    const int r = l.rowHeight;
    const int b = l.headerHeight;
    const int n = l.rowsPerPage;
    const int margin = l.margin;
    const QString date = QDateTime::currentDateTime().toString(TimeFormats::printed());

    for (int pg = 0; pg < l.pages; ++pg) {
        const int firstRow = pg * n;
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
        p.drawText(QRect(W - margin - pageWidth, b + r * (n + 1), pageWidth, r),
                   Qt::AlignRight | Qt::AlignBottom, pageText);

        p.setFont(font12);
        QVector<QLine> headLines;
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
            const int row = firstRow + j;
            const int y = 4 * r + j * r;
            x = margin;
            for (int i = 0; i < C; ++i) {
                const int w = l.columnWidths.at(i);
                const QString text = cellText(model->data(model->index(row, i), Qt::DisplayRole));
                p.drawText(QRect(x, y, w, r), Qt::AlignBottom | Qt::AlignHCenter, text);
                rowLines << QLine(x, y + r, W - margin, y + r);
                x += w;
            }
        }
        p.drawLines(rowLines);

        if (pg != l.pages - 1)
            printer->newPage();
    }
    p.end();
}
