/*
 * Keeps workbooks in memory as a record of writes, not as a grid of cells. Cell and Range are
 * light handles that check their sheet and position and pass the write on to Sheet, which files it
 * as a single cell, a block with a source, or a format. Each write gets a rising number from the
 * workbook's counter, and Sheet::value uses it to find the latest one for a cell. Sheets owns the
 * sheets and sets removed ones aside, saveAs hands the workbook to XlsxFile, and close drops the
 * contents.
 */
#include "Spreadsheet.h"

#include "SheetName.h"
#include "XlsxFile.h"

#include <algorithm>

namespace Spreadsheet {

// --- Cell ------------------------------------------------------------------------------

Cell::Cell(Sheet *sheet, int row, int column)
    : sheet(sheet)
    , row(row)
    , column(column)
{
}

bool Cell::isValid() const
{
    // A removed sheet can still be asked, since its object lives as long as the workbook. The
    // handle must not outlive the workbook itself.
    return sheet && !sheet->isRemoved() && CellAddress::isInSheet(row, column);
}

void Cell::setValue(const QVariant &value)
{
    if (isValid())
        sheet->setCell(row, column, value);
}

QVariant Cell::value() const
{
    return isValid() ? sheet->value(row, column) : QVariant();
}

// --- Range -----------------------------------------------------------------------------

Range::Range(Sheet *sheet, const CellRect &rect)
    : sheet(sheet)
    , area(rect)
{
}

bool Range::isValid() const
{
    // Testing the far corner is enough: a valid area starts at 1 or later and does not end before
    // it starts.
    return sheet && !sheet->isRemoved() && area.isValid()
           && CellAddress::isInSheet(area.bottom, area.right);
}

bool Range::setNumberFormat(const QString &format)
{
    if (!isValid())
        return false;
    // A format does not enlarge the used block, which follows values alone.
    sheet->addFormat(area, format);
    return true;
}

bool Range::setValue(const QList<QVariantList> &rows)
{
    if (!isValid())
        return false;
    if (rows.isEmpty())
        return true;
    int columns = 0;
    for (const QVariantList &r : rows)
        columns = std::max(columns, int(r.size()));
    if (columns == 0)
        return true;
    CellRect filled = area;
    // For A2:C4 and two lists of at most two values, bottom is min(4, 2 + 2 - 1) = 3 and right is
    // min(3, 1 + 2 - 1) = 2, so A2:B3 is filled.
    filled.bottom = std::min(area.bottom, area.top + int(rows.size()) - 1);
    filled.right = std::min(area.right, area.left + columns - 1);
    // The lambda holds its own copy of the lists, so the caller's may go before the save. value()
    // gives an invalid QVariant past the end of a list shorter than the widest, where at() must
    // not be called.
    sheet->addBlock(filled, [rows](int row, int column) { return rows.at(row).value(column); });
    return true;
}

bool Range::setValue(CellSource source)
{
    // An empty std::function would throw when called during the save, so it is refused now.
    if (!isValid() || !source)
        return false;
    sheet->addBlock(area, std::move(source));
    return true;
}

// --- Sheet -----------------------------------------------------------------------------

Sheet::Sheet(Workbook *book, const QString &name)
    : book(book)
    , sheetName(name)
{
}

QString Sheet::setName(const QString &name)
{
    if (removed)
        return sheetName;
    // The sheet's own name is left out of the comparison, or setting the same name again would add
    // a suffix.
    sheetName = SheetName::make(name, book->sheetList.namesExcept(this));
    return sheetName;
}

Range Sheet::range(const QString &address)
{
    return Range(this, CellAddress::parse(address));
}

bool Sheet::remove()
{
    return !removed && book->sheetList.remove(this);
}

void Sheet::grow(const CellRect &rect)
{
    // The first write is taken as it stands; merged with the default zeros it would pull top and
    // left to 0.
    if (!used.isValid()) {
        used = rect;
        return;
    }
    used.top = std::min(used.top, rect.top);
    used.left = std::min(used.left, rect.left);
    used.bottom = std::max(used.bottom, rect.bottom);
    used.right = std::max(used.right, rect.right);
}

void Sheet::setCell(int row, int column, const QVariant &value)
{
    // Writing a cell again replaces its value and its number, so it also covers blocks added in
    // between.
    singles[{row, column}] = Stored{book->nextOrder(), value};
    grow({row, column, row, column});
}

void Sheet::addBlock(const CellRect &rect, CellSource source)
{
    blocks.push_back(Block{book->nextOrder(), rect, std::move(source)});
    grow(rect);
}

void Sheet::addFormat(const CellRect &rect, const QString &format)
{
    formats.push_back(Format{book->nextOrder(), rect, format});
}

QVariant Sheet::value(int row, int column) const
{
    // Numbers start at 1, so 0 means no single write and lets every block be looked at. With a
    // single write numbered 3 and blocks 1 and 5, block 5 is tried; if it does not hold the cell,
    // the search stops at block 1 and the single value is returned.
    quint64 singleOrder = 0;
    const auto it = singles.find({row, column});
    if (it != singles.end())
        singleOrder = it->second.order;
    // Blocks are kept in the order they were written: the last one holding the cell wins,
    // unless the cell was written on its own after it.
    for (auto b = blocks.rbegin(); b != blocks.rend() && b->order > singleOrder; ++b)
        if (b->rect.contains(row, column))
            return b->source(row - b->rect.top, column - b->rect.left);
    return it != singles.end() ? it->second.value : QVariant();
}

QString Sheet::numberFormat(int row, int column) const
{
    // Formats compete only with each other, so going from the newest back is enough.
    for (auto f = formats.rbegin(); f != formats.rend(); ++f)
        if (f->rect.contains(row, column))
            return f->format;
    return QString();
}

void Sheet::clearContents()
{
    singles.clear();
    blocks.clear();
    formats.clear();
    used = CellRect();
}

CellRect Sheet::usedRect() const
{
    return used;
}

// --- Sheets ----------------------------------------------------------------------------

Sheets::Sheets(Workbook *book)
    : book(book)
{
}

Sheet *Sheets::item(int position) const
{
    if (position < 1 || position > count())
        return nullptr;
    return list.at(size_t(position - 1)).get();
}

Sheet *Sheets::add()
{
    // created does not go down on removal: after Sheet1 to Sheet3, the next is Sheet4 even if one
    // was removed. If a renamed sheet already has that name, make adds a suffix.
    const QString name
        = SheetName::make(QStringLiteral("Sheet%1").arg(++created), namesExcept(nullptr));
    // Sheet's constructor is private and open to Sheets as a friend, which std::make_unique is
    // not.
    list.push_back(std::unique_ptr<Sheet>(new Sheet(book, name)));
    return list.back().get();
}

bool Sheets::remove(Sheet *sheet)
{
    if (list.size() <= 1)
        return false;
    const auto it
        = std::find_if(list.begin(), list.end(),
                       [sheet](const std::unique_ptr<Sheet> &s) { return s.get() == sheet; });
    if (it == list.end())
        return false;
    sheet->removed = true;
    // Whatever it held goes now; only the empty handle stays.
    sheet->clearContents();
    // The pointer has to move before erase, which would otherwise destroy the sheet while handles
    // still point at it.
    removedSheets.push_back(std::move(*it));
    list.erase(it);
    return true;
}

QStringList Sheets::namesExcept(const Sheet *sheet) const
{
    QStringList names;
    for (const auto &s : list)
        if (s.get() != sheet)
            names << s->name();
    return names;
}

// --- Workbook --------------------------------------------------------------------------

Workbook::Workbook(int sheetCount)
    : sheetList(this)
{
    // Zero or a negative count still gives one sheet, the least that remove leaves.
    for (int i = 0; i < std::max(1, sheetCount); ++i)
        sheetList.add();
}

Workbook::~Workbook() = default;

bool Workbook::saveAs(const QString &fileName)
{
    error.clear();
    if (closed) {
        error = QStringLiteral("The workbook is closed.");
        return false;
    }
    if (!XlsxFile::save(*this, fileName, &error))
        return false;
    // Remembered only after a successful save, so close(true) writes again to a name that has
    // worked.
    lastFileName = fileName;
    return true;
}

bool Workbook::close(bool saveChanges)
{
    if (closed)
        return true;
    bool ok = true;
    // The save comes before closed is set, because saveAs refuses a closed workbook, and before
    // the contents go, because they are what it writes. A workbook not yet saved has no name and
    // closes without writing. A failed save still closes the workbook and shows in the result
    // alone.
    if (saveChanges && !lastFileName.isEmpty())
        ok = saveAs(lastFileName);
    closed = true;
    // The sources of value blocks may point at data that goes away after the close.
    for (const auto &s : sheetList.list)
        s->clearContents();
    return ok;
}

// --- Workbooks, Application ------------------------------------------------------------

Workbooks::Workbooks(Application *app)
    : app(app)
{
}

Workbook *Workbooks::item(int position) const
{
    if (position < 1 || position > count())
        return nullptr;
    return list.at(size_t(position - 1)).get();
}

Workbook *Workbooks::add()
{
    // Each workbook is allocated on its own, so pointers to it, active among them, stay valid when
    // the vector grows.
    list.push_back(std::make_unique<Workbook>(app->newSheets));
    app->active = list.back().get();
    return app->active;
}

Application::Application(int sheetsInNewWorkbook)
    : newSheets(std::max(1, sheetsInNewWorkbook))
    , books(this)
{
}

Application::~Application()
{
    quit();
}

// Destroys the workbooks along with their sheets, so pointers and handles to them end here. The
// destructor calls it too; a second call finds an empty list and does nothing more.
void Application::quit()
{
    for (const auto &b : books.list)
        b->close(false);
    books.list.clear();
    active = nullptr;
}

} // namespace Spreadsheet
