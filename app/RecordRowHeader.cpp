/*
 * Paints and operates the strip beside the rows without sections of its own. Painting asks the
 * table for the first row, the row height and each row's position, so the strip stays level with
 * the cells as long as the table repaints it when rows move. Presses and drags turn the mouse
 * position into a row through rowAt() and pass it to selectRowsTo(), which changes the table's
 * selection model. The anchor kept between calls is the fixed end of a range that Shift or a drag
 * extends.
 */
#include "RecordRowHeader.h"

#include "RecordTableView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

RecordRowHeader::RecordRowHeader(RecordTableView *table)
    : QHeaderView(Qt::Vertical, table)
    , table(table)
{
    // As a table's row header: its rows are clickable and show their selection.
    setSectionsClickable(true);
    setHighlightSections(true);
}

void RecordRowHeader::setModel(QAbstractItemModel *) {}

void RecordRowHeader::setSelectionModel(QItemSelectionModel *) {}

QSize RecordRowHeader::sizeHint() const
{
    if (table->rowCount() == 0)
        return QSize(0, 0);
    ensurePolished();
    // A section with no text, measured as a header measures its sections (bold, for the
    // highlighted ones).
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.section = 0;
    QFont bold = font();
    bold.setBold(true);
    opt.fontMetrics = QFontMetrics(bold);
    const QSize section = style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
    return QSize(section.width(), 0);
}

void RecordRowHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const int rows = table->rowCount();
    const int h = table->rowHeight();
    const int first = table->firstRow();
    const int lastInView = table->rowAt(viewport()->height() - 1);
    // rowAt() gives -1 when the rows end above the bottom edge; the last row is then the end.
    // Without rows this is -1 as well, the loop is skipped and the whole strip is drawn as empty
    // area.
    const int last = lastInView < 0 ? rows - 1 : lastInView;
    const QItemSelectionModel *selection = table->selectionModel();
    const QModelIndex root = table->rootIndex();
    // The bounds are tested because the neighbours row - 1 and row + 1 are asked for too, and they
    // fall outside at the first and the last row.
    auto selected = [&](int row) {
        return selection && row >= 0 && row < rows && selection->isRowSelected(row, root);
    };
    int bottom = 0;
    for (int row = first; row <= last; ++row) {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = QRect(0, table->rowViewportPosition(row), viewport()->width(), h);
        opt.section = row;
        if (isEnabled())
            opt.state |= QStyle::State_Enabled;
        if (window()->isActiveWindow())
            opt.state |= QStyle::State_Active;
        if (selected(row))
            opt.state |= QStyle::State_On | QStyle::State_Sunken;
        opt.textAlignment = defaultAlignment();
        opt.iconAlignment = Qt::AlignVCenter;
        if (rows == 1)
            opt.position = QStyleOptionHeader::OnlyOneSection;
        else if (row == 0)
            opt.position = QStyleOptionHeader::Beginning;
        else if (row == rows - 1)
            opt.position = QStyleOptionHeader::End;
        else
            opt.position = QStyleOptionHeader::Middle;
        opt.orientation = Qt::Vertical;
        const bool previous = selected(row - 1);
        const bool next = selected(row + 1);
        opt.selectedPosition = previous && next ? QStyleOptionHeader::NextAndPreviousAreSelected
                               : previous       ? QStyleOptionHeader::PreviousIsSelected
                               : next           ? QStyleOptionHeader::NextIsSelected
                                                : QStyleOptionHeader::NotAdjacent;
        style()->drawControl(QStyle::CE_Header, &opt, &painter, this);
        bottom = opt.rect.bottom() + 1;
    }
    if (bottom < viewport()->height()) {
        QStyleOption opt;
        opt.initFrom(this);
        opt.state &= ~QStyle::State_Horizontal;
        opt.rect = QRect(0, bottom, viewport()->width(), viewport()->height() - bottom);
        style()->drawControl(QStyle::CE_HeaderEmptyArea, &opt, &painter, this);
    }
}

void RecordRowHeader::selectRowsTo(int row, bool extend, bool toggle)
{
    QItemSelectionModel *selection = table->selectionModel();
    const QAbstractItemModel *model = table->model();
    if (!selection || !model || row < 0)
        return;
    const QModelIndex root = table->rootIndex();
    // The leftmost column in view takes the current cell, or column 0 when there is none. The Rows
    // flag below widens the selection to whole rows.
    const int column = qMax(0, table->horizontalHeader()->logicalIndexAt(0));
    // Extending keeps the anchor: with the anchor at 5, a Shift-click on 2 selects rows 2 to 5,
    // and one on 8 then selects 5 to 8. An anchor beyond the rows that are left is replaced.
    if (!extend || anchor < 0 || anchor >= table->rowCount())
        anchor = row;
    const QItemSelection rows(model->index(qMin(anchor, row), column, root),
                              model->index(qMax(anchor, row), column, root));
    QItemSelectionModel::SelectionFlags command = QItemSelectionModel::Rows;
    command |= toggle ? QItemSelectionModel::Toggle : QItemSelectionModel::ClearAndSelect;
    // NoUpdate moves the current cell without touching the selection, which the next call changes
    // in one step.
    selection->setCurrentIndex(model->index(row, column, root), QItemSelectionModel::NoUpdate);
    selection->select(rows, command);
}

// The base class is not called: its mouse handling works on sections, and this header has none.
void RecordRowHeader::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int row = table->rowAt(event->pos().y());
    if (row < 0 || table->selectionMode() == QAbstractItemView::NoSelection)
        return;
    if (table->selectionMode() == QAbstractItemView::SingleSelection)
        selectRowsTo(row, false, false);
    else
        selectRowsTo(row, event->modifiers() & Qt::ShiftModifier,
                     event->modifiers() & Qt::ControlModifier);
}

void RecordRowHeader::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)
        || table->selectionMode() == QAbstractItemView::NoSelection)
        return;
    const int row = table->rowAt(event->pos().y());
    // A drag stretches from the anchor and replaces the selection, whatever keys are held. In
    // single selection the one selected row follows the mouse.
    if (row >= 0)
        selectRowsTo(row, table->selectionMode() != QAbstractItemView::SingleSelection, false);
}

void RecordRowHeader::mouseReleaseEvent(QMouseEvent *) {}

void RecordRowHeader::mouseDoubleClickEvent(QMouseEvent *) {}
