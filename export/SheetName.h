#pragma once

#include <QString>
#include <QStringList>

// Sheet names as the workbook format allows them: at most 31 characters, none of
// [ ] : * ? / \, not starting or ending with an apostrophe, not empty, and no two alike
// when case is ignored.
namespace SheetName {
constexpr int maxLength = 31;

bool isValid(const QString &name);
// `wanted` made valid (each forbidden character becomes '_', the name is cut to length)
// and unique among `others` (a " (2)", " (3)", ... suffix, the name cut to make room).
QString make(const QString &wanted, const QStringList &others);
} // namespace SheetName
