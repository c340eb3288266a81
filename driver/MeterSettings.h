#pragma once

#include <QByteArray>
#include <QString>

// The meter's settings that one SCPI header both sets and asks for, in one table: the command
// builders and the reply decoder read their header from it, so each is written once.
namespace MeterSettings {

enum class Setting {
    ImpAuto,
    TempUnit,
    TcType,
    RjunType,
    RjunOffsetAdj,
    Rjun,
    ContThreshold,
    ContBeep,
    Statistics,
    LimitState,
    LimitLower,
    LimitUpper,
    ScaleState,
    ScaleFunction,
    DbRef,
    DbmRef,
    RelState,
    RelData,
};

// How a reply to the setting's query reads.
enum class Kind {
    Flag,      // an integer, true when it is 1
    OnText,    // "ON" or "1" in any case
    Number,    // a decimal number, 0 when it is not one
    Whole,     // a number truncated toward zero
    Text,      // as received
    UpperText, // upper-cased
    Letter,    // the first character
};

struct Row
{
    Setting setting;
    const char *header;
    Kind kind;
    // The meter takes the command without a line feed of its own (one is added as it is
    // written).
    bool bare = false;
};

const Row &row(Setting s);
// "HEADER argument" and "HEADER?", each with a line feed unless the row is bare.
QString setCommand(Setting s, const QString &argument);
QString query(Setting s);
// The row whose query `pending` is (the text starts with its header and "?"); null when none.
const Row *answeredBy(const QString &pending);

// A reply read as its row's kind says.
struct Value
{
    bool flag = false;
    double number = 0;
    QString text;
};
Value read(Kind kind, const QByteArray &reply);

} // namespace MeterSettings
