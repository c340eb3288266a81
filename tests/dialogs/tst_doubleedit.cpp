/*
 * Checks DoubleEdit, a line edit that shows a number with a metric prefix and reads typed text
 * back into a number. The format and parse tables run against its static functions, with
 * prefixExp() turning unit letters into powers of ten; format() also goes through a widget, so
 * that both ways must agree. The later tests play program and user on a widget and count its
 * signals: setValue() must stay silent, while Return or loss of focus commits what was typed.
 * Tests that need a widget build their own, so none depends on another.
 */
#include "DoubleEdit.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {
// Gives the power of ten that format() and parse() take as a bound. Starting e at 99, a power none
// of the prefixes here has, means that a call that left e alone would yield an implausible bound
// instead of an uninitialised number.
int prefixExp(const QString &prefix)
{
    int e = 99;
    DoubleEdit::prefixExponent(prefix, &e);
    return e;
}
} // namespace

class TstDoubleEdit : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in this order and calls a slot ending in _data first, to fill
    // the table for the test of the same name.
    void format_data();
    void format();
    void formatKeepsToKnownPrefixes();
    void parse_data();
    void parse();
    void boundsFromProperties();
    void setValueNeverEmits();
    void userEdit_data();
    void userEdit();
    void focusOutCommitsEdit();
    void untouchedRoundedTextIsNotAChange();
};

// Columns must exist before rows, and cells are streamed in column order with the exact type:
// 1500.0, not 1500, because Qt Test stops on an int in a double column. String literals are turned
// into QString.
void TstDoubleEdit::format_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("minUnit");
    QTest::addColumn<QString>("maxUnit");
    QTest::addColumn<QString>("text");

    // The prefix wanted is the largest that leaves at least 1 in front: 0.2 / 1e-3 = 200, whereas
    // without a prefix 0.2 is below 1.
    QTest::addRow("milli inside u..k") << 0.2 << "u"
                                       << "k"
                                       << "200m";
    QTest::addRow("kilo") << 1500.0 << "u"
                          << "k"
                          << "1.5k";
    // M would fit, but k is the bound, so 2e6 / 1e3 = 2000 keeps four digits before the point.
    QTest::addRow("above largest prefix stays at k") << 2e6 << "u"
                                                     << "k"
                                                     << "2000k";
    QTest::addRow("below smallest prefix stays at u") << 1e-9 << "u"
                                                      << "k"
                                                      << "0.001u";
    QTest::addRow("zero without prefix") << 0.0 << "u"
                                         << "k"
                                         << "0";
    // The range p to m covers the powers -12 to -3. Power 0, which zero takes in the row above, is
    // outside it, so the nearest bound, m, is shown.
    QTest::addRow("zero when no-prefix is out of range") << 0.0 << "p"
                                                         << "m"
                                                         << "0m";
    QTest::addRow("no prefix as upper bound") << 50.0 << "m"
                                              << " "
                                              << "50";
    QTest::addRow("empty upper bound means no prefix") << 1000.0 << "n"
                                                       << ""
                                                       << "1000";
    QTest::addRow("negative") << -0.0025 << "u"
                              << "k"
                              << "-2.5m";
    QTest::addRow("pico") << 2e-12 << "p"
                          << "m"
                          << "2p";
    QTest::addRow("mega") << 1e8 << "m"
                          << "M"
                          << "100M";
    // The text has ten significant digits, so these fourteen nines round to 1000. The prefix must
    // suit the rounded number, or the text would read "1000" instead of "1k".
    QTest::addRow("rounding reaches next prefix") << 999.99999999999 << "u"
                                                  << "k"
                                                  << "1k";
    QTest::addRow("many digits kept") << 1234.5678 << "u"
                                      << "k"
                                      << "1.2345678k";
    QTest::addRow("exact thousand") << 1000.0 << "u"
                                    << "k"
                                    << "1k";
    // This is 999.99999999u, eleven nines, which rounds to 1000u and must therefore move up to 1m.
    QTest::addRow("rounding reaches next prefix from below milli") << 0.00099999999999 << "u"
                                                                   << "k"
                                                                   << "1m";
    QTest::addRow("negative rounding reaches next prefix") << -999.99999999999 << "u"
                                                           << "k"
                                                           << "-1k";
    // In k this is 999.99999999999, which rounds to 1000. The step up to M is barred by the upper
    // bound, so the four digits stay.
    QTest::addRow("rounding at the largest prefix keeps it") << 999999.99999999 << "u"
                                                             << "k"
                                                             << "1000k";
    // -0.0 equals 0.0 in a comparison but normally prints with its sign, so it needs a row of its
    // own.
    QTest::addRow("negative zero reads as zero") << -0.0 << "u"
                                                 << "k"
                                                 << "0";
}

// Runs each row twice, through a widget and through the static function, and expects the same
// text. The widget gets its bounds before the value, so the value is formatted within the row's
// range.
void TstDoubleEdit::format()
{
    QFETCH(double, value);
    QFETCH(QString, minUnit);
    QFETCH(QString, maxUnit);
    QFETCH(QString, text);

    DoubleEdit edit(nullptr);
    edit.setMinUnit(minUnit);
    edit.setMaxUnit(maxUnit);
    edit.setValue(value);
    QCOMPARE(edit.text(), text);
    QCOMPARE(DoubleEdit::format(value, prefixExp(minUnit), prefixExp(maxUnit)), text);
}

// The upper bound 30 is cut to M, so 1e12 / 1e6 = 1000000; the lower bound -30 is cut to p, so
// 2e-13 / 1e-12 = 0.2.
void TstDoubleEdit::formatKeepsToKnownPrefixes()
{
    // Bounds wider than the prefixes p to M still give a prefix there is a letter for.
    QCOMPARE(DoubleEdit::format(1e12, -12, 30), QStringLiteral("1000000M"));
    QCOMPARE(DoubleEdit::format(2e-13, -30, 6), QStringLiteral("0.2p"));
}

// In rows with ok false the 0.0 is only a filler: parse() then checks that the output was left
// alone and ignores this column.
void TstDoubleEdit::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("minUnit");
    QTest::addColumn<QString>("maxUnit");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");

    QTest::addRow("milli") << "200m"
                           << "u"
                           << "k" << true << 0.2;
    QTest::addRow("kilo with fraction") << "1.5k"
                                        << "u"
                                        << "k" << true << 1500.0;
    QTest::addRow("plain number") << "12"
                                  << "u"
                                  << "k" << true << 12.0;
    QTest::addRow("blanks around") << "  12  "
                                   << "u"
                                   << "k" << true << 12.0;
    QTest::addRow("blank before prefix") << "12 k"
                                         << "u"
                                         << "k" << true << 12000.0;
    QTest::addRow("exponent") << "1e-3"
                              << "u"
                              << "k" << true << 0.001;
    QTest::addRow("exponent capital") << "2.5E3"
                                      << "u"
                                      << "k" << true << 2500.0;
    // The exponent belongs to the number and the prefix scales the result: 2e1 = 20, and 20 * 1e-3
    // = 0.02.
    QTest::addRow("exponent with prefix") << "2e1m"
                                          << "u"
                                          << "k" << true << 0.02;
    QTest::addRow("negative micro") << "-3u"
                                    << "u"
                                    << "k" << true << -3e-6;
    // U+00B5, the micro sign, must mean the same power as the letter u: 4 * 1e-6.
    QTest::addRow("micro sign") << QString::fromUtf8("4\u00b5") << "u"
                                << "k" << true << 4e-6;
    QTest::addRow("leading point") << ".5k"
                                   << "u"
                                   << "k" << true << 500.0;
    QTest::addRow("mega") << "100M"
                          << "m"
                          << "M" << true << 1e8;
    // The bounds limit prefixes, not numbers: text without a prefix is taken as it stands even
    // where the range p to m leaves out power 0.
    QTest::addRow("plain number outside prefix range in base unit") << "0.000002"
                                                                    << "p"
                                                                    << "m" << true << 2e-6;
    QTest::addRow("prefix below range") << "5n"
                                        << "u"
                                        << "k" << false << 0.0;
    QTest::addRow("prefix above range") << "5M"
                                        << "u"
                                        << "k" << false << 0.0;
    // A blank as lower bound stands for power 0, so the range is 0 to 3 and m, at -3, falls below
    // it.
    QTest::addRow("prefix when only none allowed") << "5m"
                                                   << " "
                                                   << "k" << false << 0.0;
    // Case carries meaning, since m is a thousandth and M a million, so letters cannot be folded
    // to accept K as k.
    QTest::addRow("capital K is no prefix") << "1K"
                                            << "u"
                                            << "k" << false << 0.0;
    QTest::addRow("letters") << "abc"
                             << "u"
                             << "k" << false << 0.0;
    QTest::addRow("empty") << ""
                           << "u"
                           << "k" << false << 0.0;
    QTest::addRow("two points") << "1.2.3"
                                << "u"
                                << "k" << false << 0.0;
    QTest::addRow("two prefixes") << "5kk"
                                  << "u"
                                  << "k" << false << 0.0;
    QTest::addRow("prefix alone") << "k"
                                  << "u"
                                  << "k" << false << 0.0;
    // The largest double is about 1.8e308; a number beyond it must be refused and not become
    // infinity.
    QTest::addRow("overflow") << "1e400"
                              << "u"
                              << "k" << false << 0.0;
    QTest::addRow("unit letters") << "5V"
                                  << "u"
                                  << "k" << false << 0.0;
}

void TstDoubleEdit::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, minUnit);
    QFETCH(QString, maxUnit);
    QFETCH(bool, ok);
    QFETCH(double, value);

    // A marker that no row expects: if it is still there after a refusal, parse() wrote nothing to
    // its output.
    double v = -12345;
    QCOMPARE(DoubleEdit::parse(text, prefixExp(minUnit), prefixExp(maxUnit), &v), ok);
    if (ok)
        QCOMPARE(v, value);
    else
        QCOMPARE(v, -12345.0);
}

// setProperty() returns true only for a declared, writable property; for an unknown name it adds a
// dynamic property and returns false. The checks on it thus prove that the names are real
// properties, as needed when they are set by name.
void TstDoubleEdit::boundsFromProperties()
{
    DoubleEdit edit(nullptr);
    QVERIFY(edit.setProperty("minUnit", "m") == true);
    QVERIFY(edit.setProperty("maxUnit", "") == true);
    QCOMPARE(edit.minUnit(), QStringLiteral("m"));
    QCOMPARE(edit.maxUnit(), QStringLiteral(" "));
    edit.setMinUnit(QStringLiteral("x")); // unknown: unchanged
    QCOMPARE(edit.minUnit(), QStringLiteral("m"));
    QVERIFY(edit.setProperty("minUnit2", QString()));
    QCOMPARE(edit.property("minUnit2").toString(), QString());
    // V is no prefix, yet minUnit2 takes it, whereas minUnit kept its old value when given an
    // unknown letter.
    edit.setProperty("minUnit2", QStringLiteral("V"));
    QCOMPARE(edit.minUnit2(), QStringLiteral("V"));
}

void TstDoubleEdit::setValueNeverEmits()
{
    DoubleEdit edit(nullptr);
    QSignalSpy spy(&edit, &DoubleEdit::valueChanged);
    edit.setValue(0.5);
    edit.setValue(2e3);
    // A new bound while a value is held must not count as an edit either; the value is still 2e3
    // at the end.
    edit.setMinUnit(QStringLiteral("m"));
    QTest::keyClick(&edit, Qt::Key_Return); // nothing typed since
    QCOMPARE(spy.count(), 0);
    QCOMPARE(edit.value(), 2e3);
}

void TstDoubleEdit::userEdit_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("emitted");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("refused");

    QTest::addRow("new value") << 0.2 << "300m" << 1 << 0.3 << "300m" << false;
    // The typed text equals the held value, so nothing is emitted, but the text is still rewritten
    // in the edit's own form, "200m".
    QTest::addRow("same value other spelling") << 0.2 << "0.2" << 0 << 0.2 << "200m" << false;
    QTest::addRow("same value same text") << 0.2 << "200m" << 0 << 0.2 << "200m" << false;
    QTest::addRow("exponent") << 0.2 << "1e3" << 1 << 1000.0 << "1k" << false;
    QTest::addRow("unreadable restores") << 0.2 << "12x" << 0 << 0.2 << "200m" << true;
    QTest::addRow("prefix out of range restores") << 0.2 << "5M" << 0 << 0.2 << "200m" << true;
    QTest::addRow("emptied restores") << 0.2 << "" << 0 << 0.2 << "200m" << true;
    // The meter's value has more digits than the edit shows: typing the shown text again
    // is no change, and the meter's own value must not come back rounded.
    QTest::addRow("shown rounded text retyped")
        << 1.234567890123 << "1.23456789" << 0 << 1.234567890123 << "1.23456789" << false;
    // 1234.56789 * 1e-3 is the number shown, about 1.2e-10 away from the value held. Comparing it
    // with the held value alone would report a change.
    QTest::addRow("shown rounded text in other spelling")
        << 1.234567890123 << "1234.56789m" << 0 << 1.234567890123 << "1.23456789" << false;
}

void TstDoubleEdit::userEdit()
{
    QFETCH(double, start);
    QFETCH(QString, typed);
    QFETCH(int, emitted);
    QFETCH(double, value);
    QFETCH(QString, shown);
    QFETCH(bool, refused);

    DoubleEdit edit(nullptr);
    edit.setMinUnit(QStringLiteral("u"));
    edit.setMaxUnit(QStringLiteral("k"));
    edit.setValue(start);
    // The spies start after the set-up, so their counts cover only the typed edit and what follows
    // it.
    QSignalSpy changed(&edit, &DoubleEdit::valueChanged);
    QSignalSpy refusedSpy(&edit, &DoubleEdit::inputRefused);

    // Typing replaces the selected text by key events because QLineEdit sees only these as user
    // input; setText() emits no textEdited and resets the modified flag.
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, typed);
    QTest::keyClick(&edit, Qt::Key_Return);

    QCOMPARE(changed.count(), emitted);
    if (emitted)
        QCOMPARE(changed.at(0).at(0).toDouble(), value);
    // QCOMPARE allows doubles to differ by about 1 part in 1e12. A value rounded to 1.23456789 is
    // off by 1 part in 1e10, so the loss of digits would still fail here.
    QCOMPARE(edit.value(), value);
    QCOMPARE(edit.text(), shown);
    QCOMPARE(refusedSpy.count(), refused ? 1 : 0);
    // The refusal is visible until the next edit or value.
    QCOMPARE(edit.toolTip().isEmpty(), !refused);
    edit.setValue(1.0);
    QVERIFY(edit.toolTip().isEmpty());
    // A second Return on the same text is no new edit.
    QTest::keyClick(&edit, Qt::Key_Return);
    // Neither setValue(1.0) nor the second Return may add to the count.
    QCOMPARE(changed.count(), emitted);
}

void TstDoubleEdit::focusOutCommitsEdit()
{
    DoubleEdit edit(nullptr);
    edit.setValue(1.0);
    QSignalSpy changed(&edit, &DoubleEdit::valueChanged);
    edit.selectAll();
    QTest::keyClicks(&edit, QStringLiteral("2k"));
    // The widget is never shown and so has no focus to lose; the event is made by hand.
    // sendEvent() returns after delivery, so the signal can be counted at once.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &out);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toDouble(), 2000.0);
}

void TstDoubleEdit::untouchedRoundedTextIsNotAChange()
{
    // The text shows ten significant digits; leaving it must not send the rounded value.
    DoubleEdit edit(nullptr);
    edit.setValue(1.234567890123);
    QSignalSpy changed(&edit, &DoubleEdit::valueChanged);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &out);
    // Return follows the focus loss so that both ways of committing are tried on text nobody
    // edited.
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(edit.value(), 1.234567890123);
}

QTEST_MAIN(TstDoubleEdit)
#include "tst_doubleedit.moc"
