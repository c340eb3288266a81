#include "RecordTableLook.h"

#include "RecordFormat.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

namespace RecordTableLook {

QStringList widestTexts()
{
    // Digits are equally wide in the usual faces; eights stand for any of them.
    const QDateTime late(QDate(2088, 12, 28), QTime(18, 58, 58, 888));
    return {QStringLiteral("88888888"),  late.toString(RecordFormat::timeFormat()),
            QStringLiteral("Temp FRTD"), QStringLiteral("-888.8888"),
            QStringLiteral("mVDC"),      QStringLiteral("888 mV")};
}

int apply(QTableView *view)
{
    const QFontMetrics cells(view->font());
    const QFontMetrics headings(view->horizontalHeader()->font());
    QStyle *style = view->style();
    // An item view leaves a focus frame and a pixel on each side of the text.
    const int cellPadding
        = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 8;
    const int headingPadding = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view) + 8;
    const QStringList texts = widestTexts();
    const QAbstractItemModel *model = view->model();
    int total = 0;
    for (int column = 0; column < texts.size(); ++column) {
        const QString heading
            = model ? model->headerData(column, Qt::Horizontal).toString() : QString();
        const int width = qMax(cells.horizontalAdvance(texts.at(column)) + cellPadding,
                               headings.horizontalAdvance(heading) + headingPadding);
        view->setColumnWidth(column, width);
        total += width;
    }
    // Every row as high as the next: no row keeps a size of its own, so adding rows never
    // lays out the others, however many there are.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    const int verticalHeader
        = view->verticalHeader()->isVisible() ? view->verticalHeader()->sizeHint().width() : 0;
    return total + verticalHeader + style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view)
           + 2 * view->frameWidth();
}

} // namespace RecordTableLook
