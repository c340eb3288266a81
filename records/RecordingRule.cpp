#include "RecordingRule.h"

#include "FunInfo.h"

namespace RecordingRule {

bool entersDataSet(bool infinite, int liveRows, int samplePoints, bool skipRepeat,
                   const QString &text, const QString &lastRecordedText)
{
    if (!infinite && liveRows >= samplePoints)
        return false;
    if (skipRepeat && text == lastRecordedText)
        return false;
    return true;
}

QString dataSetKey(const FunInfo *fun)
{
    if (!fun)
        return QString();
    if (fun->displayName == QLatin1String("Freq"))
        return QStringLiteral("%1_%2").arg(fun->displayName, fun->unit);
    return QStringLiteral("%1_%2%3").arg(fun->displayName, fun->prefix, fun->unit);
}

} // namespace RecordingRule
