#pragma once

#include "PrintColumn.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <functional>

class QAbstractItemModel;
class QFont;
class QPrinter;

// Page arithmetic of a printed record table, in device pixels of the printer.
struct TablePageLayout
{
    int margin = 0;
    int rowHeight = 0;
    int headerHeight = 0; // the band holding the title and the date
    int rowsPerPage = 0;  // 0 when the page cannot hold a single row
    int pages = 0;
    QVector<int> columnWidths;

    // W x H page, font height h, R model rows, the weights of the printed columns.
    static TablePageLayout compute(int pageWidth, int pageHeight, int fontHeight, int rows,
                                   const QVector<int> &weights);
};

// Prints a record table through Qt's print preview: title, date, headings, rows and page
// numbers, laid out from the page size and the font height.
class TablePrinter : public QObject
{
    Q_OBJECT
public:
    explicit TablePrinter(QAbstractItemModel *model, QObject *parent = nullptr);

    void setTitle(const QString &title) { this->title = title; }
    // The printer keeps copies; the caller keeps its columns.
    void setColumns(const QList<PrintColumn> &columns) { this->columns = columns; }
    void setColumns(const QList<PrintColumn *> &columns);

    // Opens the print preview (maximised, modal) and returns when it is closed.
    void print();

    // Layout of the model's current rows on the printer's page.
    TablePageLayout pageLayout(QPrinter *printer) const;

    // Printed text of a cell value.
    static QString cellText(const QVariant &value);

    // Tables longer than this are painted on a worker thread, with progress and Cancel.
    int backgroundRows = 5000;
    // Whether the last painting was stopped before its last page.
    bool wasCancelled() const { return cancelled; }

public slots:
    // Paints every page on `printer`, of the rows the table has now.
    void slotPaintRequested(QPrinter *printer);

private:
    // Paints the pages; `nextRow` gives the cell texts of the rows in order (false: no more).
    void paintPages(QPrinter *printer, const TablePageLayout &l, int R, int C,
                    const std::function<bool(QStringList *)> &nextRow,
                    const std::atomic<bool> &stop) const;
    QStringList rowTexts(int row, int columnCount) const;

    TablePageLayout layoutWith(QPrinter *printer, const QFont &font12) const;

    QAbstractItemModel *model;
    QString title;
    QList<PrintColumn> columns;
    bool cancelled = false;
};
