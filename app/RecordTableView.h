#pragma once

#include <QPersistentModelIndex>
#include <QTableView>

// A record table of any length: every row is as high as the next and sits at its index times
// that height, so the view keeps nothing per row and adding rows costs the same at ten rows
// as at ten million (a table's own row header keeps an entry per row and walks them). The
// view scrolls by whole rows, which keeps the scroll range a row count.
class RecordTableView : public QTableView
{
    Q_OBJECT
public:
    explicit RecordTableView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    QModelIndex indexAt(const QPoint &pos) const override;
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void reset() override;
    int sizeHintForColumn(int column) const override;

    // The table's rows as this view places them. These stand in for QTableView's functions
    // of the same names, which ask the row header and so know no rows here.
    int rowAt(int y) const;
    int rowViewportPosition(int row) const;
    int rowHeight(int row = 0) const;
    int rowCount() const;
    // The row at the top of the viewport (perhaps in part).
    int firstRow() const;
    // How far the rows are scrolled, in pixels.
    qint64 contentOffset() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    int verticalOffset() const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;

protected slots:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

private:
    void rowsGone();
    // The scroll range for the current row count: a setRange, nothing per row.
    void updateRowRange();
    int rowsInView(int viewportHeight) const;
    QSize scrollableViewportSize() const;
    void drawCell(QPainter &painter, const QStyleOptionViewItem &option,
                  const QModelIndex &index) const;
    void updateRowStrip();

    QPersistentModelIndex hover;
    QMetaObject::Connection removedConnection;
    bool laying = false;
};
