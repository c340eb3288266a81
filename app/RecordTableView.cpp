/*
 * Shows a table of very many equally high rows by computing their places instead of keeping a
 * section for each. contentOffset() turns the scroll bar's value, counted in rows, into pixels;
 * rowAt() and rowViewportPosition() build on it, and painting, hit testing and selection build on
 * those two. updateGeometries() places the headers and sets the scroll ranges. Columns still rest
 * on the ordinary horizontal header. The row strip hears nothing from the model, so methods here
 * that move rows or change the selection repaint it through updateRowStrip().
 */
#include "RecordTableView.h"

#include "RecordRowHeader.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QHoverEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// Viewport coordinates far outside the viewport are clamped: a row ten million rows away
// still gets a rectangle, just not one that overflows.
int clampToInt(qint64 v)
{
    // 2^30 is about half of what an int holds, so callers can still add a row height or a width to
    // a clamped value. Row 100,000,000 at 30 pixels would lie at 3,000,000,000, which no int
    // holds.
    constexpr qint64 limit = 1 << 30;
    return int(qBound(-limit, v, limit));
}

} // namespace

RecordTableView::RecordTableView(QWidget *parent)
    : QTableView(parent)
{
    setVerticalHeader(new RecordRowHeader(this));
    setVerticalScrollMode(ScrollPerItem);
}

void RecordTableView::setModel(QAbstractItemModel *newModel)
{
    if (newModel == model())
        return;
    // The old model must no longer report removed rows here. The new connection is made after the
    // base class has set the model.
    disconnect(removedConnection);
    QTableView::setModel(newModel);
    if (newModel)
        removedConnection
            = connect(newModel, &QAbstractItemModel::rowsRemoved, this, &RecordTableView::rowsGone);
    updateGeometries();
    viewport()->update();
}

// The row asked for does not matter: one height for the whole table is what lets positions come
// from a multiplication. It is at least 1 because rowAt(), firstRow() and rowsInView() divide by
// it.
int RecordTableView::rowHeight(int) const
{
    // The row header holds no sections, but its default size still follows its font and
    // style as a section's would.
    return qMax(1, verticalHeader()->defaultSectionSize());
}

int RecordTableView::rowCount() const
{
    const QAbstractItemModel *m = model();
    return m ? m->rowCount(rootIndex()) : 0;
}

int RecordTableView::firstRow() const
{
    return int(contentOffset() / rowHeight());
}

// Works in 64 bits, since rows times height can exceed an int. With 100 rows of 20 pixels in a
// viewport of 390, 19 whole rows fit and the bar ends at 81. At 80 the offset is 80 * 20 = 1600;
// at 81 it is 2000 - 390 = 1610, so row 80 shows its lower half at the top.
qint64 RecordTableView::contentOffset() const
{
    // Scrolled to the end, the last row rests on the viewport's bottom edge (the top row may
    // show in part), as in a table; elsewhere the top row is whole.
    const QScrollBar *bar = verticalScrollBar();
    const qint64 h = rowHeight();
    if (bar->maximum() > 0 && bar->value() == bar->maximum())
        return qMax<qint64>(0, rowCount() * h - viewport()->height());
    return bar->value() * h;
}

int RecordTableView::verticalOffset() const
{
    return clampToInt(contentOffset());
}

// Plain arithmetic, so it also answers for positions outside the viewport, which the page keys in
// moveCursor() use. With an offset of 1610 and 20-pixel rows, y = 5 gives 1615 / 20 = row 80.
// Positions before the first row or after the last give -1.
int RecordTableView::rowAt(int y) const
{
    const qint64 content = y + contentOffset();
    if (content < 0)
        return -1;
    const qint64 row = content / rowHeight();
    return row < rowCount() ? int(row) : -1;
}

// The counterpart of rowAt(): row 80 at an offset of 1610 starts at 1600 - 1610 = -10. The product
// is 64-bit and is clamped only after the subtraction, so rows in view get exact positions however
// far down they are.
int RecordTableView::rowViewportPosition(int row) const
{
    return clampToInt(row * qint64(rowHeight()) - contentOffset());
}

QModelIndex RecordTableView::indexAt(const QPoint &pos) const
{
    const int row = rowAt(pos.y());
    const int column = columnAt(pos.x());
    if (row < 0 || column < 0)
        return QModelIndex();
    return model()->index(row, column, rootIndex());
}

QRect RecordTableView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()
        || isColumnHidden(index.column()))
        return QRect();
    // The grid line takes the last pixel of the width and of the height, so it is left out of the
    // cell.
    const int grid = showGrid() ? 1 : 0;
    return QRect(columnViewportPosition(index.column()), rowViewportPosition(index.row()),
                 columnWidth(index.column()) - grid, rowHeight() - grid);
}

// Rows cannot be hidden in this view, so the column alone decides.
bool RecordTableView::isIndexHidden(const QModelIndex &index) const
{
    return isColumnHidden(index.column());
}

int RecordTableView::rowsInView(int viewportHeight) const
{
    // Whole rows only, and at least one, as a table scrolling by rows counts them.
    return qMax(1, qMin(rowCount(), viewportHeight / rowHeight()));
}

QSize RecordTableView::scrollableViewportSize() const
{
    // Without scroll bars everything may fit into the whole area; then that is the view.
    const QSize largest = maximumViewportSize();
    // Both directions have to fit: a bar needed for one of them takes room away from the other.
    // The row product is 64-bit, as in contentOffset().
    if (largest.width() >= horizontalHeader()->length()
        && largest.height() >= qint64(rowCount()) * rowHeight())
        return largest;
    return viewport()->size();
}

void RecordTableView::updateRowRange()
{
    const int inView = rowsInView(scrollableViewportSize().height());
    QScrollBar *bar = verticalScrollBar();
    // The highest value is the number of rows that do not fit: 100 rows with 19 in view give 81.
    // When the rows fit, the range is 0 to 0. An empty table asks for -1, which the scroll bar
    // raises to its minimum of 0.
    bar->setRange(0, rowCount() - inView);
    bar->setPageStep(inView);
    bar->setSingleStep(1);
}

void RecordTableView::updateGeometries()
{
    // Setting the margins below resizes the viewport, and that resize can lead back in here; the
    // flag ends such a nested call at once.
    if (laying)
        return;
    laying = true;
    QHeaderView *rowStrip = verticalHeader();
    QHeaderView *columns = horizontalHeader();
    int width = 0;
    // The strip's size hint is 0 wide without rows, so it takes no space then, unless a minimum
    // width is set.
    if (!rowStrip->isHidden())
        width = qMin(qMax(rowStrip->minimumWidth(), rowStrip->sizeHint().width()),
                     rowStrip->maximumWidth());
    int height = 0;
    if (!columns->isHidden())
        height = qMin(qMax(columns->minimumHeight(), columns->sizeHint().height()),
                      columns->maximumHeight());
    const bool reverse = isRightToLeft();
    if (reverse)
        setViewportMargins(0, height, width, 0);
    else
        setViewportMargins(width, height, 0, 0);

    // Read after the margins are set, because they decide where the viewport lies; both headers
    // are placed around it.
    const QRect area = viewport()->geometry();
    const int stripLeft = reverse ? area.right() + 1 : area.left() - width;
    rowStrip->setGeometry(stripLeft, area.top(), width, area.height());
    const int columnsTop = area.top() - height;
    columns->setGeometry(area.left(), columnsTop, area.width(), height);
    // A hidden widget gets no resize event, so the header is told directly to lay itself out. The
    // call goes by name because the method is protected.
    if (columns->isHidden())
        QMetaObject::invokeMethod(columns, "updateGeometries");
    // The select-all button in the corner between the two headers.
    if (auto *corner = findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        corner->setHidden(columns->isHidden() || rowStrip->isHidden());
        if (!corner->isHidden())
            corner->setGeometry(stripLeft, columnsTop, width, height);
    }

    // Columns scroll as a table's do.
    const QSize size = scrollableViewportSize();
    const int columnCount = columns->count();
    int columnsInView = 0;
    // Counts from the last column backwards how many fit whole, which tells how far scrolling must
    // go to show the end. Widths of 100, 80 and 60 in 150 pixels: 60, then 140, then 240 is too
    // much, so two are in view and the bar runs from 0 to 1.
    for (int used = 0, visual = columnCount - 1; visual >= 0; --visual) {
        const int logical = columns->logicalIndex(visual);
        if (columns->isSectionHidden(logical))
            continue;
        used += columns->sectionSize(logical);
        if (used > size.width())
            break;
        ++columnsInView;
    }
    columnsInView = qMax(columnsInView, 1);
    QScrollBar *across = horizontalScrollBar();
    if (horizontalScrollMode() == ScrollPerItem) {
        const int shown = columnCount - columns->hiddenSectionCount();
        across->setRange(0, shown - columnsInView);
        across->setPageStep(columnsInView);
        if (columnsInView >= shown)
            columns->setOffset(0);
        across->setSingleStep(1);
    } else {
        // By pixels, the range is what sticks out of the view. A step is a part of the width: 300
        // pixels with two columns in view give 300 / 3 = 100.
        across->setPageStep(size.width());
        across->setRange(0, columns->length() - size.width());
        across->setSingleStep(qMax(size.width() / (columnsInView + 1), 2));
    }

    updateRowRange();
    laying = false;
    // Calls past QTableView on purpose: its own version would set the vertical range from the row
    // header's sections, and there are none.
    QAbstractItemView::updateGeometries();
}

void RecordTableView::scrollContentsBy(int dx, int dy)
{
    if (dx) {
        QHeaderView *columns = horizontalHeader();
        QScrollBar *across = horizontalScrollBar();
        // At the end of the range the last column is aligned with the far edge, elsewhere a column
        // starts at the near edge, just as contentOffset() does for rows.
        if (horizontalScrollMode() == ScrollPerItem) {
            if (across->maximum() > 0 && across->value() == across->maximum())
                columns->setOffsetToLastSection();
            else
                columns->setOffsetToSectionPosition(across->value());
        } else {
            columns->setOffset(across->value());
        }
    }
    // A screenful of rows is cheap to paint, so any move repaints the view: nothing is
    // shifted that a pending update might still cover.
    viewport()->update();
    // The strip shows rows alone, so a sideways move leaves it as it is.
    if (dy)
        updateRowStrip();
}

void RecordTableView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QTableView::rowsInserted(parent, start, end);
    if (parent != rootIndex())
        return;
    // A view resting on its last row is aligned to its bottom edge; with rows below it, it
    // no longer is, and every row in view moves.
    const QScrollBar *bar = verticalScrollBar();
    // Has to be read before the range grows. With 100 rows of 20 pixels and the bar at its end of
    // 81, ten more rows move the end to 91. The value stays 81, but the offset changes from 1610
    // to 1620, so the whole view shifts by 10 pixels.
    const bool wasAtEnd = bar->maximum() > 0 && bar->value() == bar->maximum();
    // The row strip appears with the first rows; after that only the range changes.
    if (rowCount() == end - start + 1)
        updateGeometries();
    else
        updateRowRange();
    // Rows above the insertion keep their places, so painting starts at the first new row. Rows
    // added below the view need no painting.
    const int top = wasAtEnd ? 0 : rowViewportPosition(start);
    if (top < viewport()->height()) {
        viewport()->update(QRect(0, qMax(0, top), viewport()->width(), viewport()->height()));
        updateRowStrip();
    }
}

// Lays out everything, not just the range, since removing the last rows also takes away the strip.
void RecordTableView::rowsGone()
{
    updateGeometries();
    viewport()->update();
    updateRowStrip();
}

void RecordTableView::reset()
{
    QTableView::reset();
    // The cell under the mouse belonged to the old contents; the next hover event finds the new
    // one.
    hover = QPersistentModelIndex();
    updateGeometries();
    viewport()->update();
    updateRowStrip();
}

void RecordTableView::updateRowStrip()
{
    verticalHeader()->viewport()->update();
}

void RecordTableView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()
        || isColumnHidden(index.column()))
        return;

    // Across: as a table does, through its column header.
    QHeaderView *columns = horizontalHeader();
    const int viewportWidth = viewport()->width();
    // Position of the column in the viewport: negative when it starts before the near edge.
    const int left = columns->sectionPosition(index.column()) - columns->offset();
    const int cellWidth = columnWidth(index.column());
    if (horizontalScrollMode() == ScrollPerItem) {
        const int visual = columns->visualIndex(index.column());
        if (left < 0 || cellWidth > viewportWidth) {
            horizontalScrollBar()->setValue(visual - columns->hiddenSectionCount());
        } else if (left + cellWidth > viewportWidth) {
            // Goes back from the target column while the columns still fit, to find the first one
            // to show. With widths of 100, 80 and 60 in 150 pixels and the third as target, 60 +
            // 80 fits and 240 does not, so the second column comes first.
            int x = cellWidth;
            int first = visual;
            while (first > 0) {
                const int logical = columns->logicalIndex(first - 1);
                x += columns->isSectionHidden(logical) ? 0 : columns->sectionSize(logical);
                if (x > viewportWidth)
                    break;
                --first;
            }
            horizontalScrollBar()->setValue(first);
        }
    } else if (left < 0 || cellWidth > viewportWidth) {
        horizontalScrollBar()->setValue(columns->sectionPosition(index.column()));
    } else if (left + cellWidth > viewportWidth) {
        // Puts the column's far edge on the viewport's: a column at 180, 60 wide, in 150 pixels
        // scrolls to 90.
        horizontalScrollBar()->setValue(columns->sectionPosition(index.column()) + cellWidth
                                        - viewportWidth);
    }

    // Down: whole rows.
    const int viewportHeight = viewport()->height();
    const int h = rowHeight();
    const qint64 top = qint64(index.row()) * h - contentOffset();
    // EnsureVisible becomes a move to the top or the bottom only when the row is not wholly in
    // view; otherwise the hint stays and nothing scrolls down or up. A row higher than the
    // viewport goes to the top.
    if (hint == EnsureVisible) {
        if (top < 0 || h > viewportHeight)
            hint = PositionAtTop;
        else if (top + h > viewportHeight)
            hint = PositionAtBottom;
    }
    if (hint == PositionAtTop) {
        verticalScrollBar()->setValue(index.row());
    } else if (hint == PositionAtBottom || hint == PositionAtCenter) {
        const int room = hint == PositionAtCenter ? viewportHeight / 2 : viewportHeight;
        // Rows above the target that fit into the room with it.
        const int above = qMax(0, room / h - 1);
        // The bar takes a first row, so the rows above the target are subtracted. For row 50 at 20
        // pixels in 390, the bottom hint leaves 19 - 1 = 18 rows above and scrolls to 32; the
        // centre hint uses 195 pixels, leaves 8 and scrolls to 42.
        verticalScrollBar()->setValue(qMax(0, index.row() - above));
    }
    update(index);
}

QModelIndex RecordTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QAbstractItemModel *m = model();
    const int bottom = rowCount() - 1;
    QHeaderView *columns = horizontalHeader();
    int right = m ? m->columnCount(rootIndex()) - 1 : -1;
    // `right` ends as the visual position of the last shown column, or -1 when none is shown.
    // Movement below counts in visual positions, so moved columns are walked in the order seen.
    while (right >= 0 && isColumnHidden(columns->logicalIndex(right)))
        --right;
    if (bottom < 0 || right < 0)
        return QModelIndex();

    const QModelIndex current = currentIndex();
    // With no current cell, a key leads to the first shown cell of the first row.
    if (!current.isValid()) {
        int column = 0;
        while (column < right && isColumnHidden(columns->logicalIndex(column)))
            ++column;
        return m->index(0, columns->logicalIndex(column), rootIndex());
    }

    int row = qMin(current.row(), bottom);
    int visualColumn = qMin(columns->visualIndex(current.column()), right);
    // The next shown column from `from` in `step` direction, or -1.
    auto shownColumn = [&](int from, int step) {
        for (int c = from; c >= 0 && c <= right; c += step)
            if (!isColumnHidden(columns->logicalIndex(c)))
                return c;
        return -1;
    };

    // The arrow keys follow the screen, where the columns run the other way. MovePrevious and
    // MoveNext follow the column order and are not swapped.
    if (isRightToLeft()) {
        if (cursorAction == MoveLeft)
            cursorAction = MoveRight;
        else if (cursorAction == MoveRight)
            cursorAction = MoveLeft;
    }
    switch (cursorAction) {
    case MoveUp:
        row = qMax(0, row - 1);
        break;
    case MoveDown:
        row = qMin(bottom, row + 1);
        break;
    case MovePrevious:
    case MoveLeft: {
        const int c = shownColumn(visualColumn - 1, -1);
        if (c >= 0) {
            // At the first shown column MoveLeft stays where it is, while MovePrevious goes on to
            // the last shown column of the row above. In row 0 both stay. MoveNext and MoveRight
            // mirror this.
            visualColumn = c;
        } else if (cursorAction == MovePrevious && row > 0) {
            --row;
            visualColumn = shownColumn(right, -1);
        }
        break;
    }
    case MoveNext:
    case MoveRight: {
        const int c = shownColumn(visualColumn + 1, 1);
        if (c >= 0) {
            visualColumn = c;
        } else if (cursorAction == MoveNext && row < bottom) {
            ++row;
            visualColumn = shownColumn(0, 1);
        }
        break;
    }
    case MoveHome:
        visualColumn = shownColumn(0, 1);
        if (modifiers & Qt::ControlModifier)
            row = 0;
        break;
    case MoveEnd:
        visualColumn = shownColumn(right, -1);
        if (modifiers & Qt::ControlModifier)
            row = bottom;
        break;
    case MovePageUp: {
        // The row a viewport above the current one's bottom edge, or the first.
        const int target = rowAt(visualRect(current).bottom() - viewport()->height());
        return m->index(target < 0 ? 0 : target, current.column(), rootIndex());
    }
    case MovePageDown: {
        // The same going down: 200 + 390 = 590 lies in row 69. Past the last row rowAt() gives -1,
        // which becomes the last row.
        const int target = rowAt(visualRect(current).top() + viewport()->height());
        return m->index(target < 0 ? bottom : target, current.column(), rootIndex());
    }
    }
    if (visualColumn < 0)
        visualColumn = columns->visualIndex(current.column());
    return m->index(row, columns->logicalIndex(visualColumn), rootIndex());
}

void RecordTableView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    // From right to left the first column lies on the right, so the x values change places to keep
    // topLeft at the lower column.
    const bool reverse = isRightToLeft();
    const QModelIndex topLeft = indexAt(
        QPoint(reverse ? qMax(rect.left(), rect.right()) : qMin(rect.left(), rect.right()),
               qMin(rect.top(), rect.bottom())));
    const QModelIndex bottomRight = indexAt(
        QPoint(reverse ? qMin(rect.left(), rect.right()) : qMax(rect.left(), rect.right()),
               qMax(rect.top(), rect.bottom())));
    // A corner that lies on no cell leaves the selection as it is.
    if (!selectionModel() || !topLeft.isValid() || !bottomRight.isValid())
        return;
    QItemSelection selection;
    QHeaderView *columns = horizontalHeader();
    // Moved columns that are neighbours on screen need not have neighbouring numbers. With the
    // order 0, 2, 1, dragging over the first two means columns 0 and 2, and a single range from 0
    // to 2 would take in column 1. So each column gets a range of its own.
    if (columns->sectionsMoved()) {
        int left = columns->visualIndex(topLeft.column());
        int right = columns->visualIndex(bottomRight.column());
        if (left > right)
            qSwap(left, right);
        for (int visual = left; visual <= right; ++visual) {
            const int column = columns->logicalIndex(visual);
            selection.append(
                QItemSelectionRange(model()->index(topLeft.row(), column, rootIndex()),
                                    model()->index(bottomRight.row(), column, rootIndex())));
        }
    } else {
        const QItemSelectionRange range(topLeft, bottomRight);
        // A range with no selectable cell counts as empty. The command still runs with an empty
        // selection, so one that clears does clear.
        if (!range.isEmpty())
            selection.append(range);
    }
    selectionModel()->select(selection, command);
}

// Gives the area of the viewport that a selection covers. Each range is cut to the view, so
// selecting millions of rows still yields a small region.
QRegion RecordTableView::visualRegionForSelection(const QItemSelection &selection) const
{
    if (selection.isEmpty())
        return QRegion();
    const QRect shown = viewport()->rect();
    const int grid = showGrid() ? 1 : 0;
    QHeaderView *columns = horizontalHeader();
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex() || !range.isValid())
            continue;
        // Rows far outside the view are cut to just beyond it.
        const int top = rowViewportPosition(range.top());
        const int bottom = rowViewportPosition(range.bottom()) + rowHeight();
        if (columns->sectionsMoved()) {
            for (int column = range.left(); column <= range.right(); ++column) {
                const int x = columnViewportPosition(column);
                // The far corner of a QRect is inclusive, hence the -1, and the grid line is left
                // out: a column at 100, 80 wide, covers 100 to 178 with the grid shown.
                const QRect r(QPoint(x, top),
                              QPoint(x + columnWidth(column) - 1 - grid, bottom - 1 - grid));
                if (shown.intersects(r))
                    region += r & shown.adjusted(-1, -1, 1, 1);
            }
            continue;
        }
        int left;
        int right;
        // Columns that were not moved form one block, so its two outer edges are enough. From
        // right to left the range's last column is the one on the left.
        if (isLeftToRight()) {
            left = columnViewportPosition(range.left());
            right = columnViewportPosition(range.right()) + columnWidth(range.right());
        } else {
            left = columnViewportPosition(range.right());
            right = columnViewportPosition(range.left()) + columnWidth(range.left());
        }
        const QRect r(QPoint(left, top), QPoint(right - 1 - grid, bottom - 1 - grid));
        if (shown.intersects(r))
            region += r & shown.adjusted(-1, -1, 1, 1);
    }
    return region;
}

int RecordTableView::sizeHintForColumn(int column) const
{
    // The rows in view, as a table measures them; never the whole record.
    const QAbstractItemModel *m = model();
    if (!m || isColumnHidden(column))
        return -1;
    ensurePolished();
    const QStyleOptionViewItem option = viewOptions();
    const int first = firstRow();
    const int last = qMin(rowCount() - 1, rowAt(viewport()->height() - 1) < 0
                                              ? rowCount() - 1
                                              : rowAt(viewport()->height() - 1));
    int hint = 0;
    // Without rows this loop does not run and the hint stays 0, plus 1 for the grid.
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m->index(row, column, rootIndex());
        hint = qMax(hint, itemDelegate(index)->sizeHint(option, index).width());
    }
    return showGrid() ? hint + 1 : hint;
}

// Remembers the cell under the mouse for drawCell(), then lets the base class handle the event as
// usual.
bool RecordTableView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        hover = indexAt(static_cast<QHoverEvent *>(event)->pos());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        hover = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

void RecordTableView::selectionChanged(const QItemSelection &selected,
                                       const QItemSelection &deselected)
{
    // The base class repaints the cells concerned; the strip has to be asked separately.
    QTableView::selectionChanged(selected, deselected);
    updateRowStrip();
}

void RecordTableView::drawCell(QPainter &painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    // A copy, because the caller uses its option again for the next cell and this cell's states
    // must not carry over.
    QStyleOptionViewItem opt = option;
    if (selectionModel() && selectionModel()->isSelected(index))
        opt.state |= QStyle::State_Selected;
    if (index == hover)
        opt.state |= QStyle::State_MouseOver;
    // Tested only when the view is enabled: in a disabled view the option already says so, and an
    // enabled cell must not turn that back.
    if (option.state & QStyle::State_Enabled) {
        QPalette::ColorGroup group = QPalette::Normal;
        if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
            opt.state &= ~QStyle::State_Enabled;
            group = QPalette::Disabled;
        }
        opt.palette.setCurrentColorGroup(group);
    }
    if (index == currentIndex() && (hasFocus() || viewport()->hasFocus()))
        opt.state |= QStyle::State_HasFocus;
    // The row's background first, then the delegate's text over it.
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, &painter, this);
    itemDelegate(index)->paint(&painter, opt, index);
}

void RecordTableView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QAbstractItemModel *m = model();
    QHeaderView *columns = horizontalHeader();
    const int rows = rowCount();
    if (!m || rows == 0 || columns->count() == 0 || !itemDelegate())
        return;

    QStyleOptionViewItem option = viewOptions();
    const bool grid = showGrid();
    const int gridSize = grid ? 1 : 0;
    const QColor gridColor = QColor::fromRgba(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const QPen gridPen(gridColor, 0, gridStyle());
    const bool alternate = alternatingRowColors();
    const bool reverse = isRightToLeft();
    const int h = rowHeight();
    // Far edge of the last column, measured from the near side of the viewport; from left to right
    // it is the last pixel itself, hence the -1. Together with lastY it keeps cells and grid lines
    // off the empty area.
    const int lastX = columns->length() - columns->offset() - (reverse ? 0 : 1);
    const int lastY = rowViewportPosition(rows - 1) + h - 1;

    // Every cell is painted once; the paint system clips to the region asked for.
    QRect area = event->region().boundingRect();
    area.setBottom(qMin(area.bottom(), lastY));
    if (reverse)
        area.setLeft(qMax(area.left(), viewport()->width() - lastX));
    else
        area.setRight(qMin(area.right(), lastX));
    if (!area.isValid() || area.bottom() < 0)
        return;

    int left = columns->visualIndexAt(area.left());
    int right = columns->visualIndexAt(area.right());
    // From right to left the left edge of the area has the higher visual position; the loops below
    // need the lower one first. An edge on no column gives -1 and becomes the first or the last
    // column.
    if (reverse)
        qSwap(left, right);
    if (left == -1)
        left = 0;
    if (right == -1)
        right = columns->count() - 1;
    const int top = qMax(0, rowAt(qMax(0, area.top())));
    const int bottom = rowAt(area.bottom()) < 0 ? rows - 1 : rowAt(area.bottom());

    for (int row = top; row <= bottom; ++row) {
        const int y = rowViewportPosition(row);
        // The stripes follow the row's number, so they move with the rows when scrolling. The
        // option is shared by the rows, so the flag has to be cleared as well as set.
        if (alternate) {
            if (row & 1)
                option.features |= QStyleOptionViewItem::Alternate;
            else
                option.features &= ~QStyleOptionViewItem::Alternate;
        }
        for (int visual = left; visual <= right; ++visual) {
            const int column = columns->logicalIndex(visual);
            if (columns->isSectionHidden(column))
                continue;
            const QModelIndex index = m->index(row, column, rootIndex());
            if (!index.isValid())
                continue;
            // The grid line lies on the right of a cell, or on its left from right to left, where
            // the cell therefore starts one pixel later.
            option.rect = QRect(columnViewportPosition(column) + (grid && reverse ? 1 : 0), y,
                                columnWidth(column) - gridSize, h - gridSize);
            drawCell(painter, option, index);
        }
    }

    if (!grid)
        return;
    // The lines are drawn after the cells, each in one stroke over the painted area. With a row at
    // 0 and 20 pixels high, the cell covers 0 to 18 and its line lies at 19.
    const QPen old = painter.pen();
    painter.setPen(gridPen);
    for (int row = top; row <= bottom; ++row) {
        const int y = rowViewportPosition(row) + h - gridSize;
        painter.drawLine(area.left(), y, area.right(), y);
    }
    for (int visual = left; visual <= right; ++visual) {
        const int column = columns->logicalIndex(visual);
        if (columns->isSectionHidden(column))
            continue;
        int x = columnViewportPosition(column);
        if (!reverse)
            x += columnWidth(column) - gridSize;
        painter.drawLine(x, area.top(), x, area.bottom());
    }
    painter.setPen(old);
}
