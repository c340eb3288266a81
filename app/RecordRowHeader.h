#pragma once

#include <QHeaderView>

class RecordTableView;

// The blank strip left of a record table's rows, as a table's own row header draws it, but
// holding no rows: it paints one blank section beside each row in view, asks the table where
// those are, and selects a row when one is clicked.
class RecordRowHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit RecordRowHeader(RecordTableView *table);

    // The table hands its model and selection to its headers; this one keeps none, so that
    // it never holds an entry per row.
    void setModel(QAbstractItemModel *model) override;
    void setSelectionModel(QItemSelectionModel *selectionModel) override;
    // As wide as a blank section, and nothing while the table has no rows.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void selectRowsTo(int row, bool extend, bool toggle);

    RecordTableView *table;
    int anchor = -1;
};
