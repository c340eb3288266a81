/*
 * Checks a record table view by driving it next to a plain QTableView over equal data and
 * comparing pictures, scroll bar, current cell and selection after every step. The model paints
 * its first column in a colour that encodes the row number, so other tests can read back from the
 * pixels which rows were drawn and where, without asking the view. Those reads work on unselected
 * rows only, because a selection paints over the code. Tests without the Qt twin cover ten million
 * rows, following new rows, repainting of the real screen and the empty row header.
 */
#include "RecordTableView.h"
#include "TableFollow.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

#include <functional>

namespace {

// Rows made on demand: a text per cell and a colour per row that names the row, so that a
// pixel of a painted table tells which row is drawn there.
class Rows : public QAbstractTableModel
{
public:
    explicit Rows(int count)
        : count(count)
    {
    }
    // A valid parent has no children, here and in columnCount, which keeps the model a flat table.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : count;
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : 3;
    }
    // The row number is spread over the three colour bytes, lowest in red: row 777 is 0x309, so
    // red 9, green 3, blue 0. Rows from 16777216 up would repeat earlier colours, so a model read
    // back through its pixels must stay below that count.
    static QColor colour(int row)
    {
        return QColor(row & 0xff, (row >> 8) & 0xff, (row >> 16) & 0xff);
    }
    // Inverse of colour(): red 9 and green 3 give 9 + 3 * 256 = 777. Alpha is ignored.
    static int rowOf(QRgb pixel) { return qRed(pixel) | qGreen(pixel) << 8 | qBlue(pixel) << 16; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return QStringLiteral("%1:%2").arg(index.row()).arg(index.column());
        // Only the first column carries the row's colour, which is why the pixel readers below
        // sample that column and no other.
        if (role == Qt::BackgroundRole && index.column() == 0)
            return colour(index.row());
        // Red text in every third row and right alignment in the last column give the comparison
        // with Qt's table a text colour and an alignment that differ from the defaults.
        if (role == Qt::ForegroundRole && index.column() == 1 && index.row() % 3 == 0)
            return QColor(Qt::red);
        if (role == Qt::TextAlignmentRole && index.column() == 2)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }
    // Like the record tables' models: headings across, nothing beside the rows.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return QStringLiteral("Column %1").arg(section);
        return QVariant();
    }
    // beginInsertRows takes an inclusive last row: 5 rows plus 3 announces 5 to 7. The count
    // changes between the begin and end calls so that views see the old size before and the new
    // one after. Needs n of at least 1, or the range would be empty.
    void append(int n)
    {
        beginInsertRows({}, count, count + n - 1);
        count += n;
        endInsertRows();
    }
    // Needs at least one row, since with none the announced range would run from 0 to -1. Callers
    // add rows or reset to some first.
    void removeAll()
    {
        beginRemoveRows({}, 0, count - 1);
        count = 0;
        endRemoveRows();
    }
    // Unlike append and removeAll this announces no range, so any n from 0 up will do, and the
    // views drop their current index and selection.
    void resetTo(int n)
    {
        beginResetModel();
        count = n;
        endResetModel();
    }

private:
    int count;
};

// The view under test beside Qt's own table over an equal model, in one window, set up alike:
// whatever is done to both must look and behave the same.
struct Pair
{
    // The views are members and also children of the window. Members are destroyed in reverse
    // order, so the views go first and detach themselves; with the window declared last, it would
    // try to delete them as its children. The models likewise outlive the views that show them.
    QWidget window;
    Rows ownRows;
    Rows qtRows;
    RecordTableView own;
    QTableView qt;

    explicit Pair(int rows)
        : ownRows(rows)
        , qtRows(rows)
    {
        auto *layout = new QHBoxLayout(&window);
        for (QTableView *view : {static_cast<QTableView *>(&own), &qt}) {
            view->setParent(&window);
            // Neither holds the focus, which would draw a focus frame in one of them only.
            view->setFocusPolicy(Qt::NoFocus);
            view->setFixedSize(330, 260);
            view->setSelectionBehavior(QAbstractItemView::SelectRows);
            view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
            view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
            layout->addWidget(view);
        }
        // Per-item scrolling makes the bar of Qt's table count rows instead of pixels, the unit in
        // which the two bars are compared.
        qt.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        own.setModel(&ownRows);
        qt.setModel(&qtRows);
        // Widths can be set only once the models are in place, because before that the headers
        // have no columns to resize.
        for (QTableView *view : {static_cast<QTableView *>(&own), &qt})
            for (int column = 0; column < 3; ++column)
                view->setColumnWidth(column, 90);
        window.show();
    }
    // Pending layout and update events are handled first, so the picture shows the settled state.
    // grab() paints the view afresh instead of reading the screen, and the common format lets two
    // pictures be compared directly and their pixels be decoded by rowOf().
    static QImage shot(QTableView &view)
    {
        QCoreApplication::processEvents();
        return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Same picture, same scroll bar, same current row and selection.
    bool same(QString *why) const
    {
        // Taking a picture runs events and paints, which needs non-const views. Both pictures are
        // taken before anything is compared.
        auto &self = const_cast<Pair &>(*this);
        const QImage a = shot(self.own);
        const QImage b = shot(self.qt);
        return same(a, b, why);
    }
    // Takes ready pictures for callers that must photograph each view at its own moment; scroll
    // bar, current cell and selection are still read from the views now. All differences are
    // gathered before returning, and *why is set in either case, to an empty string when nothing
    // differs.
    bool same(const QImage &a, const QImage &b, QString *why) const
    {
        QStringList differences;
        if (a != b) {
            QPoint at(-1, -1);
            // The inner break leaves one line only; the test on at.x() then ends the outer loop.
            // Pictures that differ in size alone leave the position at (-1,-1).
            for (int y = 0; y < qMin(a.height(), b.height()) && at.x() < 0; ++y)
                for (int x = 0; x < qMin(a.width(), b.width()); ++x)
                    if (a.pixel(x, y) != b.pixel(x, y)) {
                        at = QPoint(x, y);
                        break;
                    }
            a.save(QDir::temp().filePath(QStringLiteral("recordtableview-own.png")));
            b.save(QDir::temp().filePath(QStringLiteral("recordtableview-qt.png")));
            differences << QStringLiteral("pictures differ first at (%1,%2), saved in %3")
                               .arg(at.x())
                               .arg(at.y())
                               .arg(QDir::tempPath());
        }
        const QScrollBar *ownBar = own.verticalScrollBar();
        const QScrollBar *qtBar = qt.verticalScrollBar();
        if (ownBar->value() != qtBar->value() || ownBar->maximum() != qtBar->maximum()
            || ownBar->pageStep() != qtBar->pageStep())
            differences << QStringLiteral("scroll bar %1/%2/%3, Qt's %4/%5/%6")
                               .arg(ownBar->value())
                               .arg(ownBar->maximum())
                               .arg(ownBar->pageStep())
                               .arg(qtBar->value())
                               .arg(qtBar->maximum())
                               .arg(qtBar->pageStep());
        // Rows and columns are compared one by one because indexes of two different models are
        // never equal.
        if (own.currentIndex().row() != qt.currentIndex().row()
            || own.currentIndex().column() != qt.currentIndex().column())
            differences << QStringLiteral("current row %1 column %2, Qt's %3 column %4")
                               .arg(own.currentIndex().row())
                               .arg(own.currentIndex().column())
                               .arg(qt.currentIndex().row())
                               .arg(qt.currentIndex().column());
        // Writes each range as rows/columns, such as 500002-500005/0-2, so a long selection costs
        // one short string rather than one per row. Sorting removes the order in which ranges were
        // made; the same rows split into different ranges still count as a difference.
        const auto ranges = [](const QTableView &view) {
            QStringList list;
            for (const QItemSelectionRange &r : view.selectionModel()->selection())
                list << QStringLiteral("%1-%2/%3-%4")
                            .arg(r.top())
                            .arg(r.bottom())
                            .arg(r.left())
                            .arg(r.right());
            list.sort();
            return list.join(QLatin1Char(' '));
        };
        if (ranges(own) != ranges(qt))
            differences << QStringLiteral("selection %1, Qt's %2").arg(ranges(own), ranges(qt));
        *why = differences.join(QStringLiteral("; "));
        return differences.isEmpty();
    }
    // Runs f on the own view first and on Qt's second. It is the same callable both times, so a
    // counter it captures tells the two calls apart.
    template<typename F>
    void onBoth(F f)
    {
        f(static_cast<QTableView &>(own), ownRows);
        f(qt, qtRows);
    }
};

// A macro and not a function, because QVERIFY2 returns from the function it stands in: a
// difference then ends the test itself and is reported at the line of the comparison.
#define COMPARE_WITH_QT(pair)                                                                      \
    do {                                                                                           \
        QString why;                                                                               \
        QVERIFY2((pair).same(&why), qPrintable(why));                                              \
    } while (false)

// Which row each band of pixels down the first column shows, top to bottom, with the band's
// first y (grid lines and empty space left out).
QVector<QPair<int, int>> paintedRows(RecordTableView &view)
{
    const QImage image = Pair::shot(view);
    // The picture covers the whole view with its headers, so viewport coordinates must be shifted
    // by the viewport's origin. One pixel into the column lies left of the cell's text and inside
    // its background.
    const QPoint origin = view.viewport()->mapTo(&view, QPoint(0, 0));
    const int x = origin.x() + view.columnViewportPosition(0) + 1;
    const QRgb base = view.palette().color(QPalette::Base).rgb();
    QStyleOptionViewItem option;
    option.initFrom(&view);
    // The style gives the grid colour as an int holding an ARGB value. Passing it through QColor
    // yields an opaque value, comparable with the pixels below.
    const QRgb grid = QColor::fromRgba(static_cast<QRgb>(view.style()->styleHint(
                                           QStyle::SH_Table_GridLineColor, &option, &view)))
                          .rgb();
    QVector<QPair<int, int>> bands;
    for (int y = 0; y < view.viewport()->height(); ++y) {
        const QRgb pixel = image.pixel(x, origin.y() + y) | 0xff000000;
        if (pixel == base || pixel == grid)
            continue;
        const int row = Rows::rowOf(pixel);
        // Neighbouring pixels of one row are merged, so a band keeps the y where its row begins. A
        // row cut off by the top edge starts at 0.
        if (bands.isEmpty() || bands.last().first != row)
            bands.append({row, y});
    }
    return bands;
}

} // namespace

// Qt Test runs each private slot as a test and feeds the one with a matching _data slot once per
// data row. Every test builds its own models and views, so none depends on another having run.
class TestRecordTableView : public QObject
{
    Q_OBJECT
private slots:
    void looksAndScrollsAsQtsTable_data();
    void looksAndScrollsAsQtsTable();
    void keysMoveAsInQtsTable();
    void clickAndDragSelectRows();
    void tenMillionRowsScrollToTheEnd();
    void followsTheNewestRowOnlyAtTheBottom();
    void screenIsRepaintedWhereRowsChange();
    void keepsNothingPerRow();
};

// Row counts from none to a million, with the view at its top, middle, end and at a chosen row.
// For the empty table the second value has no effect, as the test scrolls to a row only when there
// is one.
void TestRecordTableView::looksAndScrollsAsQtsTable_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("where");
    // where: a row to show at the top, -1 the end, -2 the middle centred.
    QTest::addRow("empty") << 0 << 0;
    QTest::addRow("one row") << 1 << 0;
    QTest::addRow("fewer rows than fit") << 5 << 0;
    QTest::addRow("exactly a screenful and one") << 10 << -1;
    QTest::addRow("a million at the top") << 1000000 << 0;
    QTest::addRow("a million in the middle") << 1000000 << -2;
    QTest::addRow("a million at the end") << 1000000 << -1;
    QTest::addRow("a million, row 777 at the top") << 1000000 << 777;
}

// Compares with Qt's table after every change, each step starting from the state the last one
// left. The reading of painted rows must come before the selection is made, since a selected row
// no longer shows its coded colour.
void TestRecordTableView::looksAndScrollsAsQtsTable()
{
    QFETCH(int, rows);
    QFETCH(int, where);
    Pair pair(rows);
    QVERIFY(QTest::qWaitForWindowExposed(&pair.window));
    COMPARE_WITH_QT(pair);
    pair.onBoth([&](QTableView &view, Rows &model) {
        if (where == -1)
            view.scrollToBottom();
        else if (where == -2)
            view.scrollTo(model.index(rows / 2, 0), QAbstractItemView::PositionAtCenter);
        else if (rows > 0)
            view.scrollTo(model.index(where, 0), QAbstractItemView::PositionAtTop);
    });
    COMPARE_WITH_QT(pair);

    // Each row's cell is where the view says, under the pixels of that row.
    const QVector<QPair<int, int>> bands = paintedRows(pair.own);
    QCOMPARE(bands.isEmpty(), rows == 0);
    for (const auto &band : bands) {
        // Asks the view twice about each band: the pixel's position must lead to the painted row,
        // and that row's rectangle must lead back to the same y. A first row partly above the
        // viewport has a negative top, painted from 0 on.
        const QModelIndex index = pair.own.indexAt(QPoint(5, band.second));
        QCOMPARE(index.row(), band.first);
        QCOMPARE(qMax(0, pair.own.visualRect(index).top()), band.second);
    }
    if (where == -1 && rows > 0)
        QCOMPARE(bands.last().first, rows - 1);

    // A row selected and made current, rows added below, the rows taken away, a reset.
    if (rows > 0) {
        pair.onBoth([&](QTableView &view, Rows &model) {
            // Each view looks up the row under y 30 itself, so a disagreement in indexAt shows as
            // a different current row. With no row there, indexAt gives row -1 and the current
            // index becomes invalid.
            view.setCurrentIndex(model.index(view.indexAt(QPoint(5, 30)).row(), 1));
        });
        COMPARE_WITH_QT(pair);
    }
    // The added rows also give the empty case something for removeAll to remove.
    pair.onBoth([](QTableView &, Rows &model) { model.append(3); });
    COMPARE_WITH_QT(pair);
    pair.onBoth([](QTableView &view, Rows &) { view.scrollToBottom(); });
    COMPARE_WITH_QT(pair);
    pair.onBoth([](QTableView &, Rows &model) { model.removeAll(); });
    COMPARE_WITH_QT(pair);
    // At least two rows remain after the reset: 0 gives 2, 10 gives 5 and 1000000 gives 333335.
    pair.onBoth([&](QTableView &, Rows &model) { model.resetTo(rows / 3 + 2); });
    COMPARE_WITH_QT(pair);
    pair.onBoth([](QTableView &view, Rows &) { view.scrollToBottom(); });
    COMPARE_WITH_QT(pair);
}

void TestRecordTableView::keysMoveAsInQtsTable()
{
    Pair pair(1000000);
    QVERIFY(QTest::qWaitForWindowExposed(&pair.window));
    struct Press
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // The presses build on one another, so their order matters. Ctrl+End reaches row 999999 and
    // the Up after it 999998; PageUp and Up after Ctrl+Home, and PageDown and Down after the
    // second Ctrl+End, press against the first and last row, where there is nowhere further to go.
    const QVector<Press> presses = {
        {Qt::Key_Down, Qt::NoModifier},
        {Qt::Key_Down, Qt::NoModifier},
        {Qt::Key_PageDown, Qt::NoModifier},
        {Qt::Key_PageDown, Qt::NoModifier},
        {Qt::Key_Up, Qt::NoModifier},
        {Qt::Key_PageUp, Qt::NoModifier},
        {Qt::Key_Down, Qt::ShiftModifier},
        {Qt::Key_Down, Qt::ShiftModifier},
        {Qt::Key_End, Qt::NoModifier},
        {Qt::Key_Home, Qt::NoModifier},
        {Qt::Key_Right, Qt::NoModifier},
        {Qt::Key_End, Qt::ControlModifier},
        {Qt::Key_Up, Qt::NoModifier},
        {Qt::Key_PageUp, Qt::ShiftModifier},
        {Qt::Key_Down, Qt::NoModifier},
        {Qt::Key_A, Qt::ControlModifier},
        {Qt::Key_PageUp, Qt::NoModifier},
        {Qt::Key_Home, Qt::ControlModifier},
        {Qt::Key_PageUp, Qt::NoModifier},
        {Qt::Key_Up, Qt::NoModifier},
        {Qt::Key_End, Qt::ControlModifier},
        {Qt::Key_PageDown, Qt::NoModifier},
        {Qt::Key_Down, Qt::NoModifier},
        {Qt::Key_Left, Qt::NoModifier},
        {Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier},
    };
    // Each view has the focus while its keys are pressed and its picture is taken.
    pair.onBoth([](QTableView &view, Rows &) { view.setFocusPolicy(Qt::StrongFocus); });
    QVERIFY(QTest::qWaitForWindowActive(&pair.window));
    for (const Press &press : presses) {
        QImage shots[2];
        int n = 0;
        // Giving one view the focus takes it from the other, so both pictures cannot be taken
        // afterwards. Each is stored at once: n is 0 for the own view and 1 for Qt's.
        pair.onBoth([&](QTableView &view, Rows &) {
            view.setFocus();
            QTest::keyClick(&view, press.key, press.modifiers);
            QVERIFY(view.hasFocus());
            shots[n++] = Pair::shot(view);
        });
        QString why;
        QVERIFY2(pair.same(shots[0], shots[1], &why),
                 qPrintable(QStringLiteral("after key %1 (modifiers %2): %3")
                                .arg(QKeySequence(press.key).toString())
                                .arg(int(press.modifiers))
                                .arg(why)));
    }
}

void TestRecordTableView::clickAndDragSelectRows()
{
    Pair pair(1000000);
    QVERIFY(QTest::qWaitForWindowExposed(&pair.window));
    pair.onBoth([](QTableView &view, Rows &model) {
        view.scrollTo(model.index(500000, 0), QAbstractItemView::PositionAtTop);
    });
    // A point inside the nth row below the top of the viewport. It holds only while a whole row
    // sits at the top edge, which the scroll to row 500000 arranges; nth 2 is then row 500002.
    const auto cell = [](QTableView &view, int nth, int column) {
        return QPoint(view.columnViewportPosition(column) + 10,
                      view.verticalHeader()->defaultSectionSize() * nth + 5);
    };
    // A click on a cell, a shift-click further down, a ctrl-click, a drag upwards.
    pair.onBoth([&](QTableView &view, Rows &) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell(view, 2, 1));
    });
    COMPARE_WITH_QT(pair);
    QCOMPARE(pair.own.currentIndex().row(), 500002);
    // The shift-click extends the selection from the clicked row: 500002 to 500005.
    pair.onBoth([&](QTableView &view, Rows &) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, cell(view, 5, 2));
    });
    COMPARE_WITH_QT(pair);
    pair.onBoth([&](QTableView &view, Rows &) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, cell(view, 8, 0));
    });
    COMPARE_WITH_QT(pair);
    pair.onBoth([&](QTableView &view, Rows &) {
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, cell(view, 7, 1));
        // The event is built by hand to carry the left button as held down, which makes the move a
        // drag.
        QMouseEvent move(QEvent::MouseMove, cell(view, 1, 1), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, cell(view, 1, 1));
    });
    COMPARE_WITH_QT(pair);
    // The drag went from the seventh row up to the first, so both ends are selected. Row 500008,
    // added by the ctrl-click before, is gone because a plain press starts a new selection.
    QVERIFY(pair.own.selectionModel()->isRowSelected(500001, {}));
    QVERIFY(pair.own.selectionModel()->isRowSelected(500007, {}));
    QVERIFY(!pair.own.selectionModel()->isRowSelected(500008, {}));

    // A click on the blank strip beside a row selects that row, as in Qt's table.
    pair.onBoth([&](QTableView &view, Rows &) {
        // The header's viewport shares its vertical coordinates with the table's, so the y of a
        // cell in row 500004 also hits that row's strip.
        QTest::mouseClick(view.verticalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(3, cell(view, 4, 0).y()));
    });
    COMPARE_WITH_QT(pair);
    QVERIFY(pair.own.selectionModel()->isRowSelected(500004, {}));
}

// Ten million rows still fit the colour code. Positions are worked out from the row height and
// compared with the pixels, as there is no second table here.
void TestRecordTableView::tenMillionRowsScrollToTheEnd()
{
    const int rows = 10000000;
    Rows model(rows);
    RecordTableView view;
    view.setModel(&model);
    view.resize(330, 260);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.scrollToBottom();
    const QVector<QPair<int, int>> bands = paintedRows(view);
    QVERIFY(!bands.isEmpty());
    QCOMPARE(bands.last().first, rows - 1);
    const int h = view.rowHeight();
    // Rows one below the other, equally high; the newest on the bottom edge (the top row in
    // part, as in a table scrolled to its end).
    const int bottom = view.viewport()->height();
    for (int i = 0; i < bands.size(); ++i) {
        // For example, with a viewport 230 high and rows of 30, eight bands show: the last starts
        // at 200, the second at 20, and the first would start at -10 and so is seen from 0.
        QCOMPARE(bands.at(i).first, rows - bands.size() + i);
        QCOMPARE(bands.at(i).second, qMax(0, bottom - (bands.size() - i) * h));
    }
    // The bar's maximum is the row count less the rows that fit whole, 230 / 30 = 7 in the same
    // example. The partly visible row is not counted.
    QCOMPARE(view.verticalScrollBar()->maximum(), rows - bottom / h);
    QCOMPARE(view.indexAt(QPoint(5, bands.last().second + h / 2)).row(), rows - 1);
    QVERIFY(!view.indexAt(QPoint(5, bands.last().second + h + 1)).isValid());

    // Keyboard to the first row and back to the last.
    view.setCurrentIndex(model.index(rows - 1, 0));
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    // (The current row is painted selected, its neighbour in its own colour.)
    QCOMPARE(view.currentIndex().row(), 0);
    QCOMPARE(view.indexAt(QPoint(5, 1)).row(), 0);
    // Decodes the pixel at half the row's height, clear of grid lines. The row must be on screen,
    // as its rectangle gives the point to read.
    const auto paintedAt = [&](int row) {
        const int y = view.visualRect(model.index(row, 0)).center().y();
        return Rows::rowOf(Pair::shot(view).pixel(
            view.viewport()->mapTo(&view, QPoint(view.columnViewportPosition(0) + 1, y))));
    };
    QCOMPARE(paintedAt(1), 1);
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(view.currentIndex().row(), rows - 1);
    QCOMPARE(view.indexAt(QPoint(5, view.viewport()->height() - 2)).row(), rows - 1);
    QCOMPARE(paintedAt(rows - 2), rows - 2);
}

// Each append comes before scrollIfFollowing(), so the last painted row proves that the scroll
// took the new row into account.
void TestRecordTableView::followsTheNewestRowOnlyAtTheBottom()
{
    Rows model(1000000);
    RecordTableView view;
    view.setModel(&model);
    view.resize(330, 260);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    TableFollow follow(&view);
    follow.follow();
    for (int i = 0; i < 5; ++i) {
        model.append(1);
        follow.scrollIfFollowing();
        QCOMPARE(paintedRows(view).last().first, model.rowCount() - 1);
    }
    // Scrolled up by the user: new rows leave the view where it is.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() - 40);
    const int top = paintedRows(view).first().first;
    model.append(10);
    follow.scrollIfFollowing();
    QCOMPARE(paintedRows(view).first().first, top);
    QVERIFY(!follow.isFollowing());
    // Back at the end, it follows again.
    view.scrollToBottom();
    model.append(1);
    follow.scrollIfFollowing();
    QCOMPARE(paintedRows(view).last().first, model.rowCount() - 1);
}

void TestRecordTableView::screenIsRepaintedWhereRowsChange()
{
    // What the screen shows (the window as flushed) against a fresh painting of the whole
    // view: a region left out of an update shows stale rows on screen only.
    Rows model(100000);
    RecordTableView view;
    view.setModel(&model);
    // Set again, as a window may: nothing changes, the view still hears of removals.
    view.setModel(&model);
    view.resize(330, 260);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto onScreen = [&] {
        // Waiting runs the event loop, so that pending updates are painted and reach the window
        // before the screen is read.
        QTest::qWait(20);
        return view.screen()
            ->grabWindow(view.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto fresh = [&] { return Pair::shot(view); };
    // Every step is a different lambda, so std::function is needed to keep them in one list. The
    // text names the step when its comparison fails.
    struct Step
    {
        const char *what;
        std::function<void()> act;
    };
    // Each step starts where the last one ended: 100000 rows become 100001, then 100006, so the
    // selected row is 99997. The reset leaves 4, two more make 6, and the last step removes those.
    const QVector<Step> steps = {
        {"scrolled to the end", [&] { view.scrollToBottom(); }},
        {"a row added below the last, view resting on it", [&] { model.append(1); }},
        {"scrolled back to the end", [&] { view.scrollToBottom(); }},
        {"rows added below the view", [&] { model.append(5); }},
        {"scrolled up a page", [&] { QTest::keyClick(&view, Qt::Key_PageUp); }},
        {"a row selected", [&] { view.setCurrentIndex(model.index(model.rowCount() - 9, 1)); }},
        {"reset to fewer rows", [&] { model.resetTo(4); }},
        {"rows added into view", [&] { model.append(2); }},
        {"every row removed", [&] { model.removeAll(); }},
    };
    for (const Step &step : steps) {
        step.act();
        // The fresh picture is painted into an image and not into the window, so taking it first
        // does not repair a stale region on the screen.
        const QImage fresh_ = fresh();
        QImage screen = onScreen();
        // Images of different sizes are never equal, so the screen's picture is first brought to
        // the size of the fresh one.
        if (screen.size() != fresh_.size())
            screen = screen.copy(QRect(QPoint(0, 0), fresh_.size()));
        QVERIFY2(screen == fresh_, step.what);
    }
    // Every row removed from a view at the end of many: nothing left to scroll to.
    model.resetTo(1000);
    view.scrollToBottom();
    model.removeAll();
    QCOMPARE(view.verticalScrollBar()->maximum(), 0);
    QVERIFY(!view.indexAt(QPoint(5, 5)).isValid());
}

void TestRecordTableView::keepsNothingPerRow()
{
    // The row header a table has holds no rows: it never learns of them.
    Rows model(1000000);
    RecordTableView view;
    view.setModel(&model);
    QCOMPARE(view.verticalHeader()->count(), 0);
    model.append(1000);
    QCOMPARE(view.verticalHeader()->count(), 0);
    model.resetTo(5000000);
    QCOMPARE(view.verticalHeader()->count(), 0);
    // An upper limit near five million shows that the view knows its rows though the header counts
    // none. The bound is loose because it leaves out the rows that fit on a page.
    QVERIFY(view.verticalScrollBar()->maximum() > 4000000);
}

// Supplies main() with an application object. As the test class is declared in a source file, its
// moc output has to be included after it.
QTEST_MAIN(TestRecordTableView)
#include "tst_recordtableview.moc"
