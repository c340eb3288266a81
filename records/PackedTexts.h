#pragma once

#include <QHash>
#include <QString>
#include <QVector>

// The value texts of a record, eight bytes each: a reading's text ("+012.345", "-1.2E-3")
// packs into four bits a character; the rare other texts ("OL", "OPEN", a gap row's text)
// are kept once each and named by number.
class PackedTexts
{
public:
    quint64 pack(const QString &text);
    QString unpack(quint64 code) const;
    void clear();
    qint64 bytes() const;

private:
    QVector<QString> others;
    QHash<QString, int> otherIds;
};
