/*
 * Turns short texts into signal shapes, and shapes into repeatable sample sequences.
 * SimSignalShape::parse() refuses a period or hold below 1 and an empty step list, because
 * compute() divides by them. Samples are made in order through peek() and take(); walk and noise
 * draw from one seeded generator, so the number and order of draws decide the values.
 */
#include "SimSignal.h"

#include <QStringList>

#include <cmath>

void SimRandom::reseed(std::uint64_t seed)
{
    state = seed ^ 0x9E3779B97F4A7C15ull;
}

// splitmix64: small, fast and fully specified.
std::uint64_t SimRandom::next()
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The largest
// result is 1 - 2^-53, so 1 is never reached.
double SimRandom::uniform()
{
    return double(next() >> 11) * (1.0 / 9007199254740992.0);
}

static bool parseNumber(const QString &text, double *out)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// Builds the result in a local shape and copies it out on success, so a failed parse leaves *out
// as it was.
bool SimSignalShape::parse(const QString &text, SimSignalShape *out, QString *error)
{
    SimSignalShape shape;
    const QString t = text.trimmed();
    const int colon = t.indexOf(QLatin1Char(':'));
    const QString kind = (colon < 0 ? t : t.left(colon)).trimmed().toLower();
    const QString params = colon < 0 ? QString() : t.mid(colon + 1);

    double bare = 0;
    // Counts as a constant only without a colon: "2.5" is accepted, but "2.5:noise=1" is refused
    // as an unknown kind.
    if (colon < 0 && parseNumber(kind, &bare)) {
        shape.level = bare;
        *out = shape;
        return true;
    }
    if (kind == QLatin1String("const") || kind == QLatin1String("constant"))
        shape.kind = Constant;
    else if (kind == QLatin1String("sine"))
        shape.kind = Sine;
    else if (kind == QLatin1String("ramp"))
        shape.kind = Ramp;
    else if (kind == QLatin1String("steps"))
        shape.kind = Steps;
    else if (kind == QLatin1String("walk"))
        shape.kind = Walk;
    else {
        *error = QStringLiteral("unknown signal kind \"%1\" (const, sine, ramp, steps, walk)")
                     .arg(kind);
        return false;
    }

    const QStringList items = params.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const int eq = item.indexOf(QLatin1Char('='));
        if (eq < 0) {
            // "const:1.5" and "steps:1/2/3" shorthands
            double v = 0;
            if (shape.kind == Constant && parseNumber(item, &v)) {
                shape.level = v;
                continue;
            }
            if (shape.kind == Steps && shape.levels.isEmpty()) {
                for (const QString &l : item.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                    if (!parseNumber(l, &v)) {
                        *error = QStringLiteral("bad step level \"%1\"").arg(l);
                        return false;
                    }
                    shape.levels.append(v);
                }
                continue;
            }
            *error = QStringLiteral("expected key=value, got \"%1\"").arg(item);
            return false;
        }
        const QString key = item.left(eq).trimmed().toLower();
        const QString value = item.mid(eq + 1);
        double v = 0;
        if (key == QLatin1String("levels")) {
            shape.levels.clear();
            for (const QString &l : value.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                if (!parseNumber(l, &v)) {
                    *error = QStringLiteral("bad step level \"%1\"").arg(l);
                    return false;
                }
                shape.levels.append(v);
            }
            continue;
        }
        if (!parseNumber(value, &v)) {
            *error = QStringLiteral("bad number \"%1\" for %2").arg(value, key);
            return false;
        }
        if (key == QLatin1String("level") || key == QLatin1String("value"))
            shape.level = v;
        else if (key == QLatin1String("noise"))
            shape.noise = std::fabs(v);
        else if (key == QLatin1String("amp") || key == QLatin1String("amplitude")
                 || key == QLatin1String("step"))
            shape.amplitude = std::fabs(v);
        else if (key == QLatin1String("period")) {
            if (v < 1) {
                *error = QStringLiteral("period must be at least 1 sample");
                return false;
            }
            shape.period = v;
        } else if (key == QLatin1String("low") || key == QLatin1String("min"))
            shape.low = v;
        else if (key == QLatin1String("high") || key == QLatin1String("max"))
            shape.high = v;
        else if (key == QLatin1String("hold")) {
            if (v < 1) {
                *error = QStringLiteral("hold must be at least 1 sample");
                return false;
            }
            // Fractions are cut off, so 2.9 becomes 2. The check above keeps 0.5 from becoming 0,
            // by which compute() would divide.
            shape.hold = int(v);
        } else {
            *error = QStringLiteral("unknown signal parameter \"%1\"").arg(key);
            return false;
        }
    }
    // Also catches "levels=" with nothing after it; compute() takes its index modulo the list
    // size.
    if (shape.kind == Steps && shape.levels.isEmpty()) {
        *error = QStringLiteral("steps need levels=a/b/c");
        return false;
    }
    // Equal bounds pass, and compute() then leaves the walk unbounded.
    if (shape.kind == Walk && shape.high < shape.low) {
        *error = QStringLiteral("walk needs low <= high");
        return false;
    }
    *out = shape;
    return true;
}

QString SimSignalShape::toString() const
{
    static const char *const names[] = {"const", "sine", "ramp", "steps", "walk"};
    QString s = QString::fromLatin1(names[kind]);
    s += QStringLiteral(":level=%1,noise=%2").arg(level).arg(noise);
    return s;
}

SimSignal::SimSignal(const SimSignalShape &shape, std::uint64_t seed)
    : sigShape(shape)
    , rng(seed)
    , walkValue(shape.level)
{
}

// Caches the sample because compute() moves the generator and the walk on. Computing the same
// index twice could give two values and shift those that follow.
double SimSignal::peek()
{
    if (!peeked) {
        peekValue = compute(index);
        peeked = true;
    }
    return peekValue;
}

double SimSignal::take()
{
    const double v = peek();
    peeked = false;
    ++index;
    return v;
}

double SimSignal::compute(std::uint64_t n)
{
    const SimSignalShape &s = sigShape;
    double v = s.level;
    switch (s.kind) {
    case SimSignalShape::Constant:
        break;
    case SimSignalShape::Sine:
        v = s.level + s.amplitude * std::sin(2.0 * M_PI * double(n) / s.period);
        break;
    case SimSignalShape::Ramp: {
        // The phase stays below 1: with low 0, high 10 and period 100, sample 25 gives 2.5 and
        // sample 100 is back at 0.
        const double phase = std::fmod(double(n), s.period) / s.period;
        v = s.low + (s.high - s.low) * phase;
        break;
    }
    case SimSignalShape::Steps:
        // With hold 10 and three levels, sample 25 gives 25 / 10 = 2, the third level, and sample
        // 30 gives 3 % 3 = 0, the first again.
        v = s.levels.at(int((n / std::uint64_t(s.hold)) % std::uint64_t(s.levels.size())));
        break;
    case SimSignalShape::Walk:
        if (n > 0)
            walkValue += s.amplitude * rng.symmetric();
        // The clamped value is stored, so the walk goes on from the bound: 0.95 plus 0.2 with high
        // 1 continues from 1.
        if (s.high > s.low)
            walkValue = qBound(s.low, walkValue, s.high);
        v = walkValue;
        break;
    }
    // Added to v and not to walkValue, so noise doesn't pile up along the walk. The result may
    // pass low or high by up to the noise peak.
    if (s.noise > 0)
        v += s.noise * rng.symmetric();
    return v;
}
