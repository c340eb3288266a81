/*
 * Opens the real chooser dialogs, clicks their radio buttons or types into their spin box, presses
 * OK or Cancel, and compares the outcome with expected values. The descriptors come from one
 * catalogue built before the first test; the dialogs are given pointers into it and the answers
 * are compared as pointers. Clicks happen inside runModal, because exec() blocks until the dialog
 * is closed. The data rows name buttons by index, so they rely on the order in which a dialog
 * creates them.
 */
#include "DialogRunner.h"
#include "DlgFun.h"
#include "DlgIntAdj.h"
#include "DlgNormal.h"
#include "DlgRange.h"
#include "FunInfo.h"

#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

// The function, range, setting-list and integer choosers, run modally and answered
// through their own buttons.
class TstChoiceDialogs : public QObject
{
    Q_OBJECT

public:
    // The catalogue list owns the descriptors. displayFunctions, and the lists made by rangesOf(),
    // only borrow them.
    ~TstChoiceDialogs() override { qDeleteAll(catalogue); }

private slots:
    void initTestCase();
    void functionDialog_data();
    void functionDialog();
    void functionDialogCancelKeepsStart();
    void rangeDialog_data();
    void rangeDialog();
    void listsWithoutDescriptors();
    void settingDialog_data();
    void settingDialog();
    void integerDialog_data();
    void integerDialog();

private:
    // Any negative range, including the default, matches whatever range comes first under that
    // name.
    const FunInfo *find(const QString &displayName, double range = -1) const;
    QList<const FunInfo *> rangesOf(const FunInfo *fi) const;

    QList<FunInfo *> catalogue;
    QList<const FunInfo *> displayFunctions;
};

void TstChoiceDialogs::initTestCase()
{
    catalogue = buildFunctionCatalogue();
    // The main window's function list: the first descriptor of each function, with every
    // temperature sensor sharing one entry.
    QStringList keys;
    for (const FunInfo *fi : qAsConst(catalogue)) {
        // Uppercase only for the comparison with the two temperature names; the other keys keep
        // the spelling of the catalogue.
        const QString name = fi->scpiName.toUpper();
        const QString key = (name == "TEMP" || name == "TC") ? QStringLiteral("TEMP")
                            : fi->scpiSub.isEmpty()          ? fi->scpiName
                                                             : fi->scpiName + ':' + fi->scpiSub;
        // The first descriptor seen for a key stands for the whole function, so the catalogue
        // order decides both the order of the list and the range each entry carries.
        if (!keys.contains(key)) {
            keys << key;
            displayFunctions << fi;
        }
    }
    // The button labels and the indexes in the function tests assume these 12 entries.
    QCOMPARE(displayFunctions.size(), 12);
}

// Ranges are compared exactly, so a data row has to write the same number as the catalogue. Null
// when nothing matches.
const FunInfo *TstChoiceDialogs::find(const QString &displayName, double range) const
{
    for (const FunInfo *fi : catalogue)
        if (fi->displayName == displayName && (range < 0 || fi->range == range))
            return fi;
    return nullptr;
}

// All descriptors that share both SCPI parts with the given one, in catalogue order. The expected
// range labels follow that order.
QList<const FunInfo *> TstChoiceDialogs::rangesOf(const FunInfo *fi) const
{
    QList<const FunInfo *> list;
    for (const FunInfo *f : catalogue)
        if (f->scpiName == fi->scpiName && f->scpiSub == fi->scpiSub)
            list << f;
    return list;
}

// Direct children only, in the order they were added to the dialog. Index i in the tests is a
// position in this list.
static QList<QRadioButton *> radios(QDialog *dlg)
{
    return dlg->findChildren<QRadioButton *>(QString(), Qt::FindDirectChildrenOnly);
}

static QStringList texts(const QList<QRadioButton *> &buttons)
{
    QStringList list;
    for (auto *b : buttons)
        list << b->text();
    return list;
}

// Returns a list and not a single index, so that no checked button and several checked buttons
// both show up as a mismatch.
static QList<int> checkedIndexes(const QList<QRadioButton *> &buttons)
{
    QList<int> list;
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons.at(i)->isChecked())
            list << i;
    return list;
}

void TstChoiceDialogs::functionDialog_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<double>("currentRange");
    QTest::addColumn<QList<int>>("clicks");
    // The checked indexes after the clicks. They also describe the opening state when a case has
    // no clicks.
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<double>("answerRange");

    QTest::addRow("DC voltage, OK unchanged")
        << "DCV" << 0.2 << QList<int>{} << QList<int>{0} << "DCV" << 0.2;
    // The answer starts as the current descriptor, not as its list entry.
    QTest::addRow("DC voltage on 20 V keeps 20 V")
        << "DCV" << 20.0 << QList<int>{} << QList<int>{0} << "DCV" << 20.0;
    QTest::addRow("AC current") << "ACI" << 2.0 << QList<int>{} << QList<int>{3} << "ACI" << 2.0;
    QTest::addRow("four-wire resistance")
        << "O4W" << 2000.0 << QList<int>{} << QList<int>{5} << "O4W" << 2000.0;
    QTest::addRow("thermocouple checks temperature, OK keeps TC")
        << "Temp TC" << 100.0 << QList<int>{} << QList<int>{7} << "Temp TC" << 100.0;
    // Clicking away and back replaces the starting descriptor by the one behind entry 7, so the
    // thermocouple is lost and the first temperature descriptor, RTD at 10, is answered.
    QTest::addRow("thermocouple, away and back gives the first temperature entry")
        << "Temp TC" << 100.0 << QList<int>{0, 7} << QList<int>{7} << "Temp RTD" << 10.0;
    QTest::addRow("four-wire thermistor")
        << "Temp FTH" << 10.0 << QList<int>{} << QList<int>{7} << "Temp FTH" << 10.0;
    QTest::addRow("choose frequency")
        << "DCV" << 0.2 << QList<int>{10} << QList<int>{10} << "Freq" << 0.2;
    QTest::addRow("choose period from diode")
        << "Diode" << 2.0 << QList<int>{11} << QList<int>{11} << "Period" << 0.2;
    // An empty name stands for a null current descriptor: nothing is checked, and OK answers null.
    QTest::addRow("no current function") << "" << 0.0 << QList<int>{} << QList<int>{} << "" << 0.0;
}

void TstChoiceDialogs::functionDialog()
{
    QFETCH(QString, current);
    QFETCH(double, currentRange);
    QFETCH(QList<int>, clicks);
    QFETCH(QList<int>, checked);
    QFETCH(QString, answer);
    QFETCH(double, answerRange);

    const FunInfo *cur = current.isEmpty() ? nullptr : find(current, currentRange);
    // Stops a case whose name or range is not in the catalogue, which would otherwise run as if
    // there were no current function.
    QVERIFY(current.isEmpty() || cur);
    DlgFun dlg(displayFunctions, cur, nullptr);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Function"));
    QCOMPARE(dlg.objectName(), QStringLiteral("DlgFun"));

    const auto buttons = radios(&dlg);
    QCOMPARE(texts(buttons),
             QStringList({"Voltage DC", "Voltage AC", "Current DC", "Current AC", "Resistance ",
                          "FResistance ", "Capacitance ", "Temperature ", "Continuity ", "Diode ",
                          "Frequency ", "Period "}));
    // Each button carries the address of its descriptor as a number in the "Fi" property, so this
    // ties button i to entry i of the list.
    for (int i = 0; i < buttons.size(); ++i)
        QCOMPARE(buttons.at(i)->property("Fi").toULongLong(),
                 qulonglong(reinterpret_cast<quintptr>(displayFunctions.at(i))));
    if (clicks.isEmpty())
        QCOMPARE(checkedIndexes(buttons), checked);
    // Before any click the answer is already the current descriptor, which is why a plain OK keeps
    // its range.
    QCOMPARE(dlg.selection, cur);

    const int result = runModal(dlg, [&](QDialog *d) {
        for (int i : clicks)
            buttons.at(i)->click();
        pressBox(d, QDialogButtonBox::Ok);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(checkedIndexes(buttons), checked);
    const FunInfo *expected = answer.isEmpty() ? nullptr : find(answer, answerRange);
    QCOMPARE(dlg.selection, expected);
}

// A click sets the selection at once and Cancel does not take it back: it starts at ACV, button 4
// is resistance, and O2W remains. A caller therefore has to look at the result of exec() before
// using the selection.
void TstChoiceDialogs::functionDialogCancelKeepsStart()
{
    const FunInfo *cur = find("ACV", 20);
    DlgFun dlg(displayFunctions, cur, nullptr);
    const int result = runModal(dlg, [&](QDialog *d) {
        radios(d).at(4)->click();
        pressBox(d, QDialogButtonBox::Cancel);
    });
    QCOMPARE(result, int(QDialog::Rejected));
    // Nothing in this dialog talks to the meter; the caller ignores a rejected answer.
    QCOMPARE(dlg.selection, find("O2W"));

    // With an empty list there is nothing to click, and OK answers the descriptor that was passed
    // in.
    DlgFun empty({}, cur, nullptr);
    QVERIFY(radios(&empty).isEmpty());
    QCOMPARE(runModal(empty, [](QDialog *d) { pressBox(d, QDialogButtonBox::Ok); }),
             int(QDialog::Accepted));
    QCOMPARE(empty.selection, cur);
}

void TstChoiceDialogs::rangeDialog_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<double>("currentRange");
    QTest::addColumn<bool>("autoRange");
    QTest::addColumn<QStringList>("labels");
    // An index into the labels, where 0 is "Auto" and the ranges start at 1. In the next column,
    // -1 means that no button is clicked.
    QTest::addColumn<int>("checked");
    QTest::addColumn<int>("click");
    QTest::addColumn<double>("answerRange"); // -1: automatic range (no descriptor)

    const QStringList dcv = {"Auto", "200mV", "2V", "20V", "200V", "1000V"};
    // The current descriptor is the 2 V one, but with automatic range on it is not the one
    // checked: "Auto" is, and the answer is null.
    QTest::addRow("auto range answers none") << "DCV" << 2.0 << true << dcv << 0 << -1 << -1.0;
    QTest::addRow("fixed range answers it") << "DCV" << 20.0 << false << dcv << 3 << -1 << 20.0;
    QTest::addRow("auto to 2 V") << "DCV" << 0.2 << true << dcv << 0 << 2 << 2.0;
    QTest::addRow("fixed to auto") << "DCV" << 20.0 << false << dcv << 3 << 0 << -1.0;
    QTest::addRow("AC voltage") << "ACV" << 750.0 << false
                                << QStringList{"Auto", "200mV", "2V", "20V", "200V", "750V"} << 5
                                << -1 << 750.0;
    // Labels are scaled from the base unit: 2000 is shown as 2kΩ, which is button 2 after "Auto"
    // and 200Ω.
    QTest::addRow("resistance ends in Ohm sign")
        << "O2W" << 2000.0 << false
        << QStringList{"Auto", "200Ω", "2kΩ", "20kΩ", "200kΩ", "2MΩ", "10MΩ", "100MΩ"} << 2 << -1
        << 2000.0;
    QTest::addRow("four-wire resistance")
        << "O4W" << 2e6 << false << QStringList{"Auto", "200Ω", "2kΩ", "20kΩ", "200kΩ", "2MΩ"} << 5
        << -1 << 2e6;
    // The ranges listed for frequency and period are those of the input voltage, so 0.2 reads
    // 200mV.
    QTest::addRow("frequency in volts")
        << "Freq" << 0.2 << false << QStringList{"Auto", "200mV", "2V", "20V", "200V", "750V"} << 1
        << -1 << 0.2;
    QTest::addRow("period in volts")
        << "Period" << 0.2 << true << QStringList{"Auto", "200mV", "2V", "20V", "200V", "750V"} << 0
        << 4 << 200.0;
    QTest::addRow("capacitance") << "CAP" << 2e-9 << false
                                 << QStringList{"Auto", "2nF",  "20nF",  "200nF",
                                                "2uF",  "20uF", "200uF", "2mF"}
                                 << 1 << -1 << 2e-9;
    QTest::addRow("DC current") << "DCI" << 0.0002 << false
                                << QStringList{"Auto", "200uA", "2mA", "20mA", "200mA", "2A", "10A"}
                                << 1 << 6 << 10.0;
}

void TstChoiceDialogs::rangeDialog()
{
    QFETCH(QString, function);
    QFETCH(double, currentRange);
    QFETCH(bool, autoRange);
    QFETCH(QStringList, labels);
    QFETCH(int, checked);
    QFETCH(int, click);
    QFETCH(double, answerRange);

    const FunInfo *cur = find(function, currentRange);
    QVERIFY(cur);
    const QList<const FunInfo *> ranges = rangesOf(cur);
    DlgRange dlg(ranges, cur, autoRange, nullptr);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Range"));
    const auto buttons = radios(&dlg);
    QCOMPARE(texts(buttons), labels);
    QCOMPARE(checkedIndexes(buttons), QList<int>{checked});
    // "Auto" carries a null descriptor, which is how an automatic range is told apart from a fixed
    // one in the answer.
    QCOMPARE(buttons.at(0)->property("Fi").toULongLong(), 0ull);

    const int result = runModal(dlg, [&](QDialog *d) {
        if (click >= 0)
            buttons.at(click)->click();
        pressBox(d, QDialogButtonBox::Ok);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    // A negative range must not reach find(), which would take it as "any range" and return a
    // descriptor where null is expected.
    QCOMPARE(dlg.selection, answerRange < 0 ? nullptr : find(function, answerRange));
}

void TstChoiceDialogs::listsWithoutDescriptors()
{
    // A null entry gets no button (in the range dialog it would read as a second "Auto");
    // an empty list leaves only what does not come from the list.
    const FunInfo *dcv = find("DCV", 2);
    // The null entries on both sides leave no gap, so the one real descriptor is button 0. In the
    // range dialog below it is button 1, after "Auto".
    DlgFun fun({nullptr, dcv, nullptr}, dcv, nullptr);
    QCOMPARE(texts(radios(&fun)), QStringList{"Voltage DC"});
    QCOMPARE(checkedIndexes(radios(&fun)), QList<int>{0});

    DlgRange range({nullptr, dcv}, dcv, false, nullptr);
    QCOMPARE(texts(radios(&range)), QStringList({"Auto", "2V"}));
    QCOMPARE(checkedIndexes(radios(&range)), QList<int>{1});

    DlgRange empty({}, dcv, false, nullptr);
    QCOMPARE(texts(radios(&empty)), QStringList{"Auto"});
    QCOMPARE(runModal(empty, [](QDialog *d) { pressBox(d, QDialogButtonBox::Ok); }),
             int(QDialog::Accepted));
    // With automatic range off and no click, OK keeps the starting descriptor even though no
    // button stands for it.
    QCOMPARE(empty.selection, dcv);
}

void TstChoiceDialogs::settingDialog_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("click");
    QTest::addColumn<QList<int>>("checked");
    // The index of the chosen item, or -1 if none was chosen.
    QTest::addColumn<int>("answer");

    const QStringList rates = {"Slow", "Medium", "Fast"};
    QTest::addRow("rate unchanged") << rates << "Medium" << -1 << QList<int>{1} << 1;
    QTest::addRow("rate to fast") << rates << "Medium" << 2 << QList<int>{2} << 2;
    QTest::addRow("current is case-sensitive") << rates << "medium" << -1 << QList<int>{} << -1;
    // The current setting is matched with the item texts as they are shown. A caller has to pass
    // it in the same language, or nothing is checked and OK answers -1.
    QTest::addRow("untranslated current against translated items")
        << QStringList{"开", "关"} << "On" << -1 << QList<int>{} << -1;
    QTest::addRow("nothing checked, then chosen")
        << QStringList{"Auto", "10M"} << "" << 1 << QList<int>{1} << 1;
    QTest::addRow("temperature units")
        << QStringList{"℃", "℉", "K"} << "K" << 0 << QList<int>{0} << 0;
    QTest::addRow("no items") << QStringList{} << "On" << -1 << QList<int>{} << -1;
}

void TstChoiceDialogs::settingDialog()
{
    QFETCH(QStringList, items);
    QFETCH(QString, current);
    QFETCH(int, click);
    QFETCH(QList<int>, checked);
    QFETCH(int, answer);

    DlgNormal dlg(items, current, nullptr);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Setting"));
    const auto buttons = radios(&dlg);
    QCOMPARE(texts(buttons), items);
    // Each button holds its own position in the "Tag" property, the same numbering that the answer
    // uses.
    for (int i = 0; i < buttons.size(); ++i)
        QCOMPARE(buttons.at(i)->property("Tag").toInt(), i);

    const int result = runModal(dlg, [&](QDialog *d) {
        if (click >= 0)
            buttons.at(click)->click();
        pressBox(d, QDialogButtonBox::Ok);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(checkedIndexes(buttons), checked);
    QCOMPARE(dlg.selection, answer);
}

void TstChoiceDialogs::integerDialog_data()
{
    QTest::addColumn<int>("given");
    // An empty text means that nothing is typed and the given value is simply confirmed.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");

    QTest::addRow("unchanged") << 10 << "" << 10;
    // The spin box holds values to its range of 0 to 100000, so OK answers the limit and not the
    // number passed in: 250000 becomes 100000, and -5 below becomes 0.
    QTest::addRow("above range shows the maximum") << 250000 << "" << 100000;
    QTest::addRow("below range shows the minimum") << -5 << "" << 0;
    QTest::addRow("typed") << 10 << "45" << 45;
}

void TstChoiceDialogs::integerDialog()
{
    QFETCH(int, given);
    QFETCH(QString, typed);
    QFETCH(int, answer);

    DlgIntAdj dlg(nullptr);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Setting"));
    auto *sb = dlg.findChild<QSpinBox *>(QStringLiteral("sbValue"));
    QVERIFY(sb);
    QCOMPARE(sb->maximumWidth(), 100);
    dlg.setValue(given);
    const int result = runModal(dlg, [&](QDialog *d) {
        if (!typed.isEmpty()) {
            // The old value has to be selected so that typing replaces it; otherwise the digits 45
            // would be added to the 10 already there.
            sb->selectAll();
            QTest::keyClicks(sb, typed);
        }
        pressBox(d, QDialogButtonBox::Ok);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    // Read after the dialog has closed, so a typed number has to survive OK as well as appear in
    // the box.
    QCOMPARE(dlg.value(), answer);
}

// Provides main() with the QApplication that the dialogs need. The moc output is included after it
// because the test class is declared in this source file and not in a header.
QTEST_MAIN(TstChoiceDialogs)
#include "tst_choicedialogs.moc"
