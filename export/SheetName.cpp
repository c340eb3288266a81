/*
 * Checks sheet names and derives usable ones from arbitrary text. make first repairs the
 * characters, then the length, and then tries numbered suffixes until taken finds no match among
 * the other names.
 */
#include "SheetName.h"

namespace {
bool isForbidden(QChar c)
{
    switch (c.unicode()) {
    case '[':
    case ']':
    case ':':
    case '*':
    case '?':
    case '/':
    case '\\':
        return true;
    default:
        // Control characters would not survive the file's XML.
        return c.unicode() < 0x20;
    }
}

// Cuts to `length` characters without splitting a surrogate pair.
QString cut(const QString &s, int length)
{
    if (s.size() <= length)
        return s;
    // A high surrogate as the last character kept would lose its partner, so the cut moves one
    // back.
    if (length > 0 && s.at(length - 1).isHighSurrogate())
        --length;
    return s.left(length);
}

bool taken(const QString &name, const QStringList &others)
{
    for (const QString &o : others)
        if (o.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

bool SheetName::isValid(const QString &name)
{
    if (name.isEmpty() || name.size() > maxLength)
        return false;
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return false;
    for (QChar c : name)
        if (isForbidden(c))
            return false;
    return true;
}

QString SheetName::make(const QString &wanted, const QStringList &others)
{
    QString base = wanted;
    for (QChar &c : base)
        if (isForbidden(c))
            c = QLatin1Char('_');
    if (base.startsWith(QLatin1Char('\'')))
        base[0] = QLatin1Char('_');
    // The cut comes before the test for a closing apostrophe, because it can bring an inner
    // apostrophe to the end.
    base = cut(base, maxLength);
    if (base.endsWith(QLatin1Char('\'')))
        base[base.size() - 1] = QLatin1Char('_');
    if (base.isEmpty())
        base = QStringLiteral("Sheet");
    if (!taken(base, others))
        return base;
    // The suffix takes its room from the base: with " (2)" a name of 31 characters is cut to 27,
    // with " (10)" to 26. If "Log" and "log (2)" exist, "Log" becomes "Log (3)".
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        QString candidate = cut(base, maxLength - suffix.size());
        if (candidate.endsWith(QLatin1Char('\'')))
            candidate[candidate.size() - 1] = QLatin1Char('_');
        candidate += suffix;
        if (!taken(candidate, others))
            return candidate;
    }
}
