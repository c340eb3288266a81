/*
 * Stores readings in fixed-size chunks of values and times, and rebuilds their texts, tags and
 * time zones from a small table of forms. An append writes the columns first, then opens a new run
 * if the reading does not match the form of the last one, and at the end updates the pyramid of
 * extremes. Reads by index go straight to a chunk for numbers and through a binary search over the
 * runs for the rest. Indices passed to the readers must lie in 0..count()-1, as none of them
 * checks.
 */
#include "ChartSeries.h"

#include "ChartMath.h"

#include <algorithm>
#include <atomic>
#include <cmath>

ChartSeries::ChartSeries() = default;
ChartSeries::~ChartSeries() = default;

quint64 ChartSeries::nextStamp()
{
    // Atomic, so that series created on different threads still get different stamps. The first
    // one handed out is 1.
    static std::atomic<quint64> counter{0};
    return ++counter;
}

QString ChartSeries::Form::format(double v) const
{
    if (literal)
        return text;
    // The magnitude is written without its sign so that padding zeros land between sign and
    // digits: -5 with three integer digits and one decimal becomes -005.0.
    QString s = QString::number(std::fabs(v), 'f', decimals);
    int whole = s.indexOf(QLatin1Char('.'));
    if (whole < 0)
        whole = s.size();
    if (whole < intDigits)
        s.prepend(QString(intDigits - whole, QLatin1Char('0')));
    if (std::signbit(v))
        s.prepend(QLatin1Char('-'));
    else if (plusSign)
        s.prepend(QLatin1Char('+'));
    return s + text;
}

QString ChartSeries::Form::key() const
{
    // append() merges forms with equal keys, so each field that format() or time() reads has to
    // take part here. The separator keeps neighbouring fields from running together.
    const QChar sep(0x1f);
    return QString::number(literal) + sep + QString::number(plusSign) + sep
           + QString::number(intDigits) + sep + QString::number(decimals) + sep + text + sep
           + QString::number(tag.userType()) + sep + tag.toString() + sep
           + QString::number(int(timeSpec)) + sep + QString::number(offset) + sep
           + QString::fromLatin1(zone.id());
}

ChartSeries::Form ChartSeries::formOf(const ChartPoint &point)
{
    Form f;
    f.tag = point.tag;
    f.timeSpec = point.time.timeSpec();
    if (f.timeSpec == Qt::OffsetFromUTC)
        f.offset = point.time.offsetFromUtc();
    else if (f.timeSpec == Qt::TimeZone)
        f.zone = point.time.timeZone();

    // A reading's text is its number, written with a fixed count of decimals and sometimes
    // zero-padded, then its unit: read that shape off the text. What is not of that shape, or
    // does not come back from the value (an overload, "OPEN"), is kept as it is.
    const QString &t = point.text;
    int p = 0;
    bool number = true;
    if (p < t.size() && (t[p] == QLatin1Char('+') || t[p] == QLatin1Char('-'))) {
        f.plusSign = t[p] == QLatin1Char('+');
        ++p;
    }
    const int wholeStart = p;
    // isDigit() also accepts digits of other scripts, which QString::number never writes, hence
    // the ASCII check.
    while (p < t.size() && t[p].isDigit() && t[p].unicode() < 128)
        ++p;
    const int whole = p - wholeStart;
    number = whole > 0;
    // Only a leading zero shows padding: "007.5" asks for three digits, while "12.5" and "0.5" ask
    // for one.
    f.intDigits = whole > 1 && t[wholeStart] == QLatin1Char('0') ? whole : 1;
    if (number && p < t.size() && t[p] == QLatin1Char('.')) {
        const int start = ++p;
        while (p < t.size() && t[p].isDigit() && t[p].unicode() < 128)
            ++p;
        f.decimals = p - start;
        number = f.decimals > 0;
    }
    if (number) {
        f.text = t.mid(p);
        // The shape counts only if it reproduces the text exactly. "12.50 V" with the value 12.5
        // passes with two decimals and the unit " V"; with the value 12.512 it fails and is kept
        // literally.
        if (f.format(point.value) == t)
            return f;
    }
    // The number fields are reset so that equal literal texts yield equal keys, whatever was
    // parsed before giving up.
    f.literal = true;
    f.plusSign = false;
    f.intDigits = 0;
    f.decimals = 0;
    f.text = t;
    return f;
}

bool ChartSeries::fits(const Form &form, const ChartPoint &point) const
{
    if (form.tag != point.tag || form.timeSpec != point.time.timeSpec())
        return false;
    if (form.timeSpec == Qt::OffsetFromUTC && form.offset != point.time.offsetFromUtc())
        return false;
    if (form.timeSpec == Qt::TimeZone && form.zone != point.time.timeZone())
        return false;
    return form.literal ? form.text == point.text : form.format(point.value) == point.text;
}

const ChartSeries::Form &ChartSeries::formAt(int i) const
{
    // Finds the first run that starts after i; the one before it holds i. With runs starting at 0,
    // 100 and 250, index 120 finds 250 and steps back to 100. The first run starts at 0, so there
    // is one to step back to.
    auto it = std::upper_bound(runs.begin(), runs.end(), i,
                               [](int index, const Run &run) { return index < run.first; });
    return forms[size_t((it - 1)->form)];
}

QDateTime ChartSeries::time(int i) const
{
    const qint64 ms = msecs(i);
    if (ms == noTime)
        return QDateTime();
    const Form &f = formAt(i);
    if (f.timeSpec == Qt::TimeZone)
        return QDateTime::fromMSecsSinceEpoch(ms, f.zone);
    return QDateTime::fromMSecsSinceEpoch(ms, f.timeSpec, f.offset);
}

QString ChartSeries::text(int i) const
{
    return formAt(i).format(value(i));
}

QVariant ChartSeries::tag(int i) const
{
    return formAt(i).tag;
}

ChartPoint ChartSeries::point(int i) const
{
    ChartPoint p;
    p.value = value(i);
    p.time = time(i);
    p.text = text(i);
    p.tag = tag(i);
    return p;
}

void ChartSeries::append(const ChartPoint &point)
{
    const int index = size;
    // True just when the last chunk is full or none exists: index 16384 shifted by 14 bits is 1,
    // which equals the count of one full chunk.
    if (size_t(index >> chunkBits) == chunks.size())
        chunks.emplace_back(new Chunk); // left uninitialised: every slot is written before use
    Chunk &chunk = *chunks.back();
    chunk.value[index & chunkMask] = point.value;
    chunk.msecs[index & chunkMask] = point.time.isValid() ? point.time.toMSecsSinceEpoch() : noTime;
    ++size;
    // Parsing a text is the slow path, taken only when the reading breaks the current run. Forms
    // seen before are found by key, so switching back and forth adds runs but no forms.
    if (runs.empty() || !fits(forms[size_t(runs.back().form)], point)) {
        Form form = formOf(point);
        const QString key = form.key();
        auto it = formIndex.constFind(key);
        int f;
        if (it != formIndex.constEnd()) {
            f = *it;
        } else {
            f = int(forms.size());
            forms.push_back(std::move(form));
            formIndex.insert(key, f);
        }
        runs.push_back({index, f});
    }
    // Comes last because it reads the stored value back and relies on the new size.
    addToPyramid(index);
}

void ChartSeries::append(const QVector<ChartPoint> &points)
{
    for (const ChartPoint &p : points)
        append(p);
}

void ChartSeries::addToPyramid(int index)
{
    const Extremes added = pointExtremes(index);
    qint64 node = index;
    for (auto &level : blocks) {
        node /= blockSize;
        // A node one past the end means this reading opens a new block. Index 37 falls in block 2
        // of the lowest level and block 0 of the next.
        if (node == qint64(level.size()))
            level.push_back(added);
        else
            level[size_t(node)].take(added);
    }
    // A new level once the top one holds more than one block.
    const size_t topSize = blocks.empty() ? size_t(size) : blocks.back().size();
    // The top level has one block until an append adds a second, so building the next level merges
    // just two entries.
    if (topSize > 1) {
        const bool fromPoints = blocks.empty();
        std::vector<Extremes> next;
        for (size_t i = 0; i < topSize; ++i) {
            const Extremes below = fromPoints ? pointExtremes(int(i)) : blocks.back()[i];
            if (i % blockSize == 0)
                next.push_back(below);
            else
                next.back().take(below);
        }
        blocks.push_back(std::move(next));
    }
}

void ChartSeries::clear()
{
    chunks.clear();
    size = 0;
    forms.clear();
    formIndex.clear();
    runs.clear();
    blocks.clear();
    // A new stamp tells holders of cached results that the old indices no longer mean the same
    // readings.
    currentStamp = nextStamp();
}

void ChartSeries::extremesIndex(int a, int b, int *minIndex, int *maxIndex) const
{
    Extremes acc = pointExtremes(a);
    // Walk up the levels: take the ragged ends at each level, whole blocks above.
    qint64 lo = a;
    qint64 hi = b;
    // Points first.
    if (blocks.empty() || hi - lo + 1 < blockSize) {
        for (qint64 i = lo; i <= hi; ++i)
            acc.take(plotValueAt(int(i)), qint32(i));
        *minIndex = acc.minIndex;
        *maxIndex = acc.maxIndex;
        return;
    }
    // For 5..70 the points 5..15 and 64..70 are taken singly, which leaves 16..63, that is blocks
    // 1..3. If the ends meet, lo passes hi and the loop over the levels does not run.
    for (; lo % blockSize != 0 && lo <= hi; ++lo)
        acc.take(plotValueAt(int(lo)), qint32(lo));
    for (; (hi + 1) % blockSize != 0 && hi >= lo; --hi)
        acc.take(plotValueAt(int(hi)), qint32(hi));
    lo /= blockSize;
    hi = (hi + 1) / blockSize - 1;
    for (size_t level = 0; lo <= hi; ++level) {
        const std::vector<Extremes> &nodes = blocks[level];
        // At the top level, or with fewer nodes than one block above would cover, going higher
        // gains nothing.
        if (level + 1 == blocks.size() || hi - lo + 1 < blockSize) {
            for (qint64 i = lo; i <= hi; ++i)
                acc.take(nodes[size_t(i)]);
            break;
        }
        for (; lo % blockSize != 0 && lo <= hi; ++lo)
            acc.take(nodes[size_t(lo)]);
        for (; (hi + 1) % blockSize != 0 && hi >= lo; --hi)
            acc.take(nodes[size_t(hi)]);
        lo /= blockSize;
        hi = (hi + 1) / blockSize - 1;
    }
    *minIndex = acc.minIndex;
    *maxIndex = acc.maxIndex;
}

size_t ChartSeries::memoryBytes() const
{
    size_t bytes = chunks.capacity() * sizeof(void *) + chunks.size() * sizeof(Chunk);
    bytes += runs.capacity() * sizeof(Run) + forms.capacity() * sizeof(Form);
    for (const auto &level : blocks)
        bytes += level.capacity() * sizeof(Extremes);
    return bytes;
}
