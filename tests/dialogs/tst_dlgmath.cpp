/*
 * Checks the Math dialog against a MathDriver from which a test reads the commands the dialog
 * queued and into which it feeds the meter's answers. The usual path is to open the dialog, empty
 * the queue with take(), deliver answers, act on a widget, and compare the queued commands with an
 * exact ordered list. Because the queue is shared by whatever the dialog does, a test has to empty
 * it before the step it wants to observe. Group boxes and the tab widget being enabled or disabled
 * show whether the dialog is still waiting for an answer. Data-driven tests take their rows from
 * the function of the same name with _data appended.
 */
#include "DialogRunner.h"
#include "DoubleEdit.h"
#include "MathDriver.h"
#include "Zerlin.h"
#include "dlgMath.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

namespace {

// Kept as a constant because this query closes most of the expected command lists and its answer
// is what enables the dB and dBm pages.
const QString scaleStat = QStringLiteral("CALC:SCAL:STAT?\n");

// Builds an expected command by putting the number into %1 with Zerlin::formatDouble, so the rows
// state a value and do not depend on how the number is spelled. The format has to carry its own
// newline, since the queue is compared including it.
QString cmd(const char *format, double v)
{
    return QString::fromLatin1(format).arg(Zerlin::formatDouble(v));
}

// Asks for enabled tabs, not visible ones. Page 4 is in none of the expected lists, so it has to
// be disabled as well as hidden.
QList<int> usableTabs(QTabWidget *tabs)
{
    QList<int> list;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabEnabled(i))
            list << i;
    return list;
}

// Indexed by page number, so the order has to follow the tabs. Page 4 has no content and therefore
// a null entry, which pageEnabled() takes as "no group box to check".
const char *const groupNames[] = {"gb1", "gb2", "gb3", "gb4", nullptr, "gb6"};

} // namespace

// Qt Test runs the private slots as test functions, except those ending in _data, which are called
// to fill the table for their partner. A new test has to be declared among the slots to be run;
// helpers belong in the plain private section below.
class TstDlgMath : public QObject
{
    Q_OBJECT

private slots:
    void formAndFunctionSetup_data();
    void formAndFunctionSetup();
    void constructionQueriesFirstPage();
    void pageChange_data();
    void pageChange();
    void switches_data();
    void switches();
    void answersAreNotSentBack_data();
    void answersAreNotSentBack();
    void valueEdits_data();
    void valueEdits();
    void clearButtons();
    void closeKeys_data();
    void closeKeys();
    void meterResultsShown_data();
    void meterResultsShown();
    void resultsAskedOnlyWhenAnswered();
    void returnKeyClearsNothing();

private:
    // A dialog on DC voltage whose first page has been answered; the queue is empty.
    dlgMath *openOnPage(MathDriver &drv, int page, const Answers &answers);
    bool pageEnabled(dlgMath &dlg, int page);
};

// A page counts as usable when both the tab widget and the page's own group box are enabled, so
// waiting may be shown by disabling either one. The page has to be 0 to 5, because it indexes
// groupNames directly.
bool TstDlgMath::pageEnabled(dlgMath &dlg, int page)
{
    auto *tabs = dlg.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    const char *gb = groupNames[page];
    return tabs->isEnabled() && (!gb || dlg.findChild<QGroupBox *>(QLatin1String(gb))->isEnabled());
}

// The caller owns the returned dialog. It works on drv, so the tests declare the driver before the
// scoped pointer: locals are destroyed in reverse order, and the dialog goes first.
dlgMath *TstDlgMath::openOnPage(MathDriver &drv, int page, const Answers &answers)
{
    drv.setCurrentFunction(QStringLiteral("DCV"), 2);
    auto *dlg = new dlgMath(&drv, nullptr);
    // Drops the queries sent on construction, then answers statistics and scaling as off, so that
    // page 0 is usable before a page change is made.
    drv.take();
    drv.answerAll({{"CALC:AVER:STAT?\n", "0"}, {scaleStat, "0"}});
    auto *tabs = dlg->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    if (page != 0)
        tabs->setCurrentIndex(page);
    // The queue is emptied before the answers are delivered, not after. Anything the dialog sends
    // in reaction to an answer therefore stays in the queue, which is what answersAreNotSentBack()
    // relies on.
    drv.take();
    drv.answerAll(answers);
    return dlg;
}

// The prefix columns hold the smallest and largest prefix of the limit edits. They are compared
// exactly, so a single blank is a value of its own and differs from an empty string.
void TstDlgMath::formAndFunctionSetup_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("tempUnit"); // answer to UNIT:TEMP?, empty: none
    QTest::addColumn<QList<int>>("tabs");
    QTest::addColumn<QString>("limitUnit");
    QTest::addColumn<QString>("minUnit");
    QTest::addColumn<QString>("maxUnit");
    QTest::addColumn<QString>("relUnit");

    // The dB and dBm pages, 2 and 5, are expected for the two voltage functions alone. Continuity
    // and diode lose the relative page 3 as well, which leaves statistics and limit.
    const QList<int> all = {0, 1, 2, 3, 5};
    const QList<int> noScale = {0, 1, 3};
    const QList<int> onlyTwo = {0, 1};
    QTest::addRow("DC voltage") << "DCV"
                                << "" << all << "V"
                                << "u"
                                << "k"
                                << "V";
    QTest::addRow("AC voltage") << "ACV"
                                << "" << all << "V"
                                << "u"
                                << "k"
                                << "V";
    QTest::addRow("DC current") << "DCI"
                                << "" << noScale << "A"
                                << "n"
                                << " "
                                << "A";
    QTest::addRow("two-wire resistance") << "O2W"
                                         << "" << noScale << "Ω"
                                         << "m"
                                         << "M"
                                         << "Ω";
    QTest::addRow("four-wire resistance") << "O4W"
                                          << "" << noScale << "Ω"
                                          << "m"
                                          << "M"
                                          << "Ω";
    QTest::addRow("capacitance") << "CAP"
                                 << "" << noScale << "F"
                                 << "p"
                                 << "m"
                                 << "F";
    // The three temperature rows differ in the answered unit: C, F and K have to appear as ℃, ℉
    // and a plain K in the limit labels and in the relative label.
    QTest::addRow("RTD in Celsius") << "Temp RTD"
                                    << "C" << noScale << "℃"
                                    << "u"
                                    << "k"
                                    << "℃";
    QTest::addRow("thermocouple in Fahrenheit") << "Temp TC"
                                                << "F" << noScale << "℉"
                                                << "u"
                                                << "k"
                                                << "℉";
    QTest::addRow("thermistor in Kelvin") << "Temp THER"
                                          << "K" << noScale << "K"
                                          << "u"
                                          << "k"
                                          << "K";
    // The relative unit is the ohm sign too, not the catalogue's letter O.
    QTest::addRow("continuity") << "Continuity"
                                << "" << onlyTwo << "Ω"
                                << "m"
                                << " "
                                << "Ω";
    QTest::addRow("diode") << "Diode"
                           << "" << onlyTwo << "V"
                           << "u"
                           << "k"
                           << "V";
    QTest::addRow("frequency") << "Freq"
                               << "" << noScale << "Hz"
                               << "u"
                               << "M"
                               << "Hz";
    // Before the meter has reported its function the edits keep their full prefix range.
    QTest::addRow("no function reported yet") << ""
                                              << "" << noScale << ""
                                              << "p"
                                              << "M"
                                              << "";
    // The limit labels and the relative label are separate expectations because they can differ:
    // here the limits show a capital S and the relative page a small s.
    QTest::addRow("period") << "Period"
                            << "" << noScale << "S"
                            << "n"
                            << "k"
                            << "s";
}

void TstDlgMath::formAndFunctionSetup()
{
    QFETCH(QString, function);
    QFETCH(QString, tempUnit);
    QFETCH(QList<int>, tabs);
    QFETCH(QString, limitUnit);
    QFETCH(QString, minUnit);
    QFETCH(QString, maxUnit);
    QFETCH(QString, relUnit);

    MathDriver drv;
    // An empty function means the setter is not called at all, which is the state before the meter
    // has reported anything.
    if (!function.isEmpty())
        drv.setCurrentFunction(function);
    // The temperature unit is answered before the dialog exists, so the dialog has to pick it up
    // while it is being constructed.
    if (!tempUnit.isEmpty())
        drv.answer(QStringLiteral("UNIT:TEMP?\n"), tempUnit.toLatin1());
    dlgMath dlg(&drv, nullptr);

    QCOMPARE(dlg.objectName(), QStringLiteral("dlgMath"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Math"));
    // Closed with its own button, whatever the meter does.
    auto *box = dlg.findChild<QDialogButtonBox *>();
    QVERIFY(box);
    // Compares the whole set of standard buttons, so an added OK or Cancel would fail here, not
    // just a missing Close.
    QCOMPARE(box->standardButtons(), QDialogButtonBox::StandardButtons(QDialogButtonBox::Close));
    auto *tabWidget = dlg.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QCOMPARE(tabWidget->count(), 6);
    // The page without content is not offered.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(tabWidget->isTabVisible(i), i != 4);
    QCOMPARE(tabWidget->currentIndex(), 0);
    const QStringList titles = {"Statistics", "Limit", "dB", "Relative", "", "dBm"};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(tabWidget->tabText(i), titles.at(i));
    QCOMPARE(usableTabs(tabWidget), tabs);

    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("lblLimitUpper"))->text(), limitUnit);
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("lblLimitLower"))->text(), limitUnit);
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("lblRelUnit"))->text(), relUnit);
    // Both limit edits take their prefix range from the measuring function. The ranges of the dBm
    // and dB reference edits checked after them are the same in every row.
    for (const char *name : {"sbLimitUpper", "sbLimitLower"}) {
        auto *edit = dlg.findChild<DoubleEdit *>(QLatin1String(name));
        QCOMPARE(edit->minUnit(), minUnit);
        QCOMPARE(edit->maxUnit(), maxUnit);
    }
    for (const char *name : {"sbdBmValue", "sbdBmValue_2"}) {
        auto *edit = dlg.findChild<DoubleEdit *>(QLatin1String(name));
        QCOMPARE(edit->minUnit(), QStringLiteral(" "));
        QCOMPARE(edit->maxUnit(), QStringLiteral("k"));
    }
    auto *db = dlg.findChild<DoubleEdit *>(QStringLiteral("sbdBValue"));
    QCOMPARE(db->minUnit(), QStringLiteral("m"));
    QCOMPARE(db->maxUnit(), QStringLiteral(" "));
    auto *rel = dlg.findChild<DoubleEdit *>(QStringLiteral("sbRelData"));
    // The property has to exist and be empty. Without this check a missing property would pass
    // too, because an invalid QVariant also converts to an empty string.
    QVERIFY(rel->property("minUnit2").isValid());
    QCOMPARE(rel->property("minUnit2").toString(), QString());
}

// Follows the first page from construction to its answer: the queries go out, the page is
// disabled, an answer for another page changes nothing, and the statistics answer enables it.
void TstDlgMath::constructionQueriesFirstPage()
{
    MathDriver drv;
    drv.setCurrentFunction(QStringLiteral("DCV"));
    dlgMath dlg(&drv, nullptr);
    QCOMPARE(drv.take(), QStringList({"CALC:AVER:STAT?\n", scaleStat}));
    QVERIFY(!pageEnabled(dlg, 0));
    QVERIFY(!dlg.isStateKnown());

    // Nothing but the matching answer brings the page back.
    drv.answer(QStringLiteral("CALC:LIM:LOW?\n"), "1");
    QVERIFY(!pageEnabled(dlg, 0));
    // The statistics answer is enough for page 0. The scaling query was sent as well but is still
    // unanswered when the page and isStateKnown() are checked.
    drv.answer(QStringLiteral("CALC:AVER:STAT?\n"), "1");
    QVERIFY(pageEnabled(dlg, 0));
    QVERIFY(dlg.isStateKnown());
    QVERIFY(dlg.findChild<QRadioButton *>(QStringLiteral("rbStatisticsStateOn"))->isChecked());
    // Checking the On button from an answer must not look like a user's click, which would send
    // the state back to the meter.
    QVERIFY(drv.take().isEmpty());
}

// The answers are split in two steps: the page has to stay disabled after notEnabling and become
// usable after enabling. This pins down which one of a page's queries it waits for.
void TstDlgMath::pageChange_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("queries");
    QTest::addColumn<Answers>("notEnabling");
    QTest::addColumn<Answers>("enabling");

    QTest::addRow("statistics") << 0 << QStringList{"CALC:AVER:STAT?\n", scaleStat}
                                << Answers{{"CALC:LIM:STAT?\n", "0"}}
                                << Answers{{"CALC:AVER:STAT?\n", "0"}};
    // Both limit values arrive first and do not enable the page; the answer to CALC:LIM:STAT?
    // does, although the scaling query is still open.
    QTest::addRow("limit") << 1
                           << QStringList{"CALC:LIM:LOW?\n", "CALC:LIM:UPP?\n", "CALC:LIM:STAT?\n",
                                          scaleStat}
                           << Answers{{"CALC:LIM:LOW?\n", "1"}, {"CALC:LIM:UPP?\n", "2"}}
                           << Answers{{"CALC:LIM:STAT?\n", "1"}};
    // Here it is the scaling state that enables the page. References and function alone are not
    // enough, even when the function is already DB.
    QTest::addRow("dB") << 2
                        << QStringList{"CALC:SCAL:DB:REF?\n", "CALC:SCAL:DBM:REF?\n",
                                       "CALC:SCAL:FUNC?\n", scaleStat}
                        << Answers{{"CALC:SCAL:DB:REF?\n", "0"},
                                   {"CALC:SCAL:DBM:REF?\n", "600"},
                                   {"CALC:SCAL:FUNC?\n", "DB"}}
                        << Answers{{scaleStat, "1"}};
    // The answer that must not enable the page belongs to the statistics page. The relative state
    // then enables it without the relative value having arrived.
    QTest::addRow("relative") << 3
                              << QStringList{"CALC:RELAT:STAT?\n", "CALC:RELAT:DATA?\n", scaleStat}
                              << Answers{{"CALC:AVER:STAT?\n", "1"}}
                              << Answers{{"CALC:RELAT:STAT?\n", "0"}};
    QTest::addRow("dBm") << 5 << QStringList{"CALC:SCAL:DBM:REF?\n", "CALC:SCAL:FUNC?\n", scaleStat}
                         << Answers{{"CALC:SCAL:DBM:REF?\n", "50"}, {"CALC:SCAL:FUNC?\n", "DBM"}}
                         << Answers{{scaleStat, "0"}};
}

void TstDlgMath::pageChange()
{
    QFETCH(int, page);
    QFETCH(QStringList, queries);
    QFETCH(Answers, notEnabling);
    QFETCH(Answers, enabling);

    MathDriver drv;
    QScopedPointer<dlgMath> dlg(openOnPage(drv, 0, {}));
    auto *tabs = dlg->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QVERIFY(pageEnabled(*dlg, 0));
    // Leave page 0 for another page first, so that every page is reached by a change.
    tabs->setCurrentIndex(page == 1 ? 3 : 1);
    // The intermediate page is 1, or 3 when page 1 is the one under test. Both the limit and the
    // relative state are answered so that the same lines serve either case.
    drv.take();
    drv.answerAll({{"CALC:LIM:STAT?\n", "0"}, {"CALC:RELAT:STAT?\n", "0"}, {scaleStat, "0"}});
    QVERIFY(tabs->isEnabled());

    // For page 0 this is a real change only because of the detour above; setting the index a tab
    // widget already has emits no currentChanged signal.
    tabs->setCurrentIndex(page);
    QCOMPARE(drv.take(), queries);
    QVERIFY(!pageEnabled(*dlg, page));
    // The states answered for the previous page do not carry over: after the change the state
    // counts as unknown until the new page's answers are in.
    QVERIFY(!dlg->isStateKnown());
    drv.answerAll(notEnabling);
    QVERIFY(!pageEnabled(*dlg, page));
    drv.answerAll(enabling);
    QVERIFY(pageEnabled(*dlg, page));
    QVERIFY(drv.take().isEmpty());
}

// The expected lists show the pattern for a switch: the command first, then the queries that read
// the result back, with the scaling state last. stateKnownAfter is separate from the page being
// enabled, since the page has to be disabled in every row.
void TstDlgMath::switches_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<Answers>("state");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("stateKnownAfter");

    const Answers limitState = {{"CALC:LIM:LOW?\n", "1"},
                                {"CALC:LIM:UPP?\n", "2"},
                                {"CALC:LIM:STAT?\n", "0"},
                                {scaleStat, "0"}};
    // No answers are needed here, because openOnPage() has already reported statistics as off and
    // the On button is therefore unchecked.
    QTest::addRow("statistics on")
        << 0 << Answers{} << "rbStatisticsStateOn"
        << QStringList{"CALC:AVER:STAT 1\n", "CALC:AVER:STAT?\n", scaleStat} << true;
    // The answer "1" replaces the "0" given by openOnPage(), so that Off is not the checked button
    // and clicking it is a real change.
    QTest::addRow("statistics off")
        << 0 << Answers{{"CALC:AVER:STAT?\n", "1"}} << "rbStatisticsStateOff"
        << QStringList{"CALC:AVER:STAT 0\n", "CALC:AVER:STAT?\n", scaleStat} << true;
    QTest::addRow("limit on") << 1 << limitState << "rbLimitOn"
                              << QStringList{"CALC:LIM:STAT 1\n", "CALC:LIM:STAT?\n", scaleStat}
                              << true;
    // The meter starts out reporting DBM, so FUNC DB has to come before STAT 1; otherwise scaling
    // would be turned on while still set to DBM.
    QTest::addRow("dB on sends the function first")
        << 2
        << Answers{{"CALC:SCAL:DB:REF?\n", "0"},
                   {"CALC:SCAL:DBM:REF?\n", "600"},
                   {"CALC:SCAL:FUNC?\n", "DBM"},
                   {scaleStat, "0"}}
        << "rbdBOn"
        << QStringList{"CALC:SCAL:FUNC DB\n", "CALC:SCAL:STAT 1\n", "CALC:SCAL:FUNC?\n", scaleStat}
        << false;
    // Switching off names the function too: FUNC DB is sent again although the meter has just
    // reported DB.
    QTest::addRow("dB off") << 2 << Answers{{"CALC:SCAL:FUNC?\n", "DB"}, {scaleStat, "1"}}
                            << "rbdBOff"
                            << QStringList{"CALC:SCAL:FUNC DB\n", "CALC:SCAL:STAT 0\n",
                                           "CALC:SCAL:FUNC?\n", scaleStat}
                            << false;
    QTest::addRow("dBm on uses DBM")
        << 5 << Answers{{"CALC:SCAL:FUNC?\n", "DB"}, {scaleStat, "0"}} << "rbdBmOn"
        << QStringList{"CALC:SCAL:FUNC DBM\n", "CALC:SCAL:STAT 1\n", "CALC:SCAL:FUNC?\n", scaleStat}
        << false;
    QTest::addRow("relative on")
        << 3 << Answers{{"CALC:RELAT:STAT?\n", "0"}, {"CALC:RELAT:DATA?\n", "0"}} << "rbRelOn"
        << QStringList{"CALC:RELAT:STAT 1\n", "CALC:RELAT:STAT?\n", scaleStat} << false;
    // The two relative rows also differ in their starting answers. This one has the scaling state
    // answered and expects the state to stay known; the row above leaves it open and expects
    // unknown.
    QTest::addRow("relative off") << 3 << Answers{{"CALC:RELAT:STAT?\n", "1"}, {scaleStat, "0"}}
                                  << "rbRelOff"
                                  << QStringList{"CALC:RELAT:STAT 0\n", "CALC:RELAT:STAT?\n",
                                                 scaleStat}
                                  << true;
}

void TstDlgMath::switches()
{
    QFETCH(int, page);
    QFETCH(Answers, state);
    QFETCH(QString, button);
    QFETCH(QStringList, sent);
    QFETCH(bool, stateKnownAfter);

    MathDriver drv;
    QScopedPointer<dlgMath> dlg(openOnPage(drv, page, state));
    QVERIFY(pageEnabled(*dlg, page));
    QVERIFY(drv.take().isEmpty());

    auto *rb = dlg->findChild<QRadioButton *>(button);
    // The button has to be unchecked beforehand, because clicking a radio button that is already
    // checked toggles nothing and no command could be expected.
    QVERIFY(rb && !rb->isChecked());
    rb->click();
    // A click changes two radio buttons, the one turned on and its partner turned off. The exact
    // list makes sure the pair sends its command once, not twice.
    QCOMPARE(drv.take(), sent);
    QVERIFY(!pageEnabled(*dlg, page));
    QCOMPARE(dlg->isStateKnown(), stateKnownAfter);
}

void TstDlgMath::answersAreNotSentBack_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<QStringList>("checked");

    // The function is answered before the scaling state, so scaling on means dB on here, and the
    // dBm switch has to show off.
    QTest::addRow("statistics on, then scale dB on")
        << 0 << Answers{{"CALC:SCAL:FUNC?\n", "DB"}, {"CALC:AVER:STAT?\n", "1"}, {scaleStat, "1"}}
        << QStringList{"rbStatisticsStateOn", "rbdBOn", "rbdBmOff"};
    QTest::addRow("limit turns on after being known off")
        << 1 << Answers{{"CALC:LIM:STAT?\n", "0"}, {scaleStat, "0"}, {"CALC:LIM:STAT?\n", "1"}}
        << QStringList{"rbLimitOn", "rbdBOff", "rbdBmOff"};
    // The last answer counts: relative goes from 1 to 0, so rbRelOff has to end up checked.
    QTest::addRow("relative on") << 3
                                 << Answers{{"CALC:RELAT:STAT?\n", "1"},
                                            {scaleStat, "0"},
                                            {"CALC:RELAT:STAT?\n", "0"}}
                                 << QStringList{"rbRelOff"};
    // The function changes from DBM to DB while scaling stays on. The switches on both pages have
    // to follow, dB to on and dBm to off, although the dBm page is the one shown.
    QTest::addRow("dBm on while on the dBm page") << 5
                                                  << Answers{{"CALC:SCAL:DBM:REF?\n", "50"},
                                                             {"CALC:SCAL:FUNC?\n", "DBM"},
                                                             {scaleStat, "1"},
                                                             {"CALC:SCAL:FUNC?\n", "DB"},
                                                             {scaleStat, "1"}}
                                                  << QStringList{"rbdBOn", "rbdBmOff"};
    // No switches to check here. The row makes sure that filling the value edits from answers, in
    // plain or exponent notation, is not taken for user input and sent back.
    QTest::addRow("values") << 1
                            << Answers{{"CALC:LIM:LOW?\n", "-1.5"},
                                       {"CALC:LIM:UPP?\n", "2.5E+03"},
                                       {"CALC:SCAL:DB:REF?\n", "3"},
                                       {"CALC:SCAL:DBM:REF?\n", "600"},
                                       {"CALC:RELAT:DATA?\n", "0.25"}}
                            << QStringList{};
}

// Nothing is clicked or typed, so whatever is in the queue at the end was caused by the answers
// themselves.
void TstDlgMath::answersAreNotSentBack()
{
    QFETCH(int, page);
    QFETCH(Answers, answers);
    QFETCH(QStringList, checked);

    MathDriver drv;
    QScopedPointer<dlgMath> dlg(openOnPage(drv, page, answers));
    for (const QString &name : checked)
        QVERIFY2(dlg->findChild<QRadioButton *>(name)->isChecked(), qPrintable(name));
    QCOMPARE(drv.take(), QStringList());
}

// Rows with an empty sent list type the meter's own value and set shownBefore to something else,
// so the comparison has to be with the meter's value and not with the text shown before.
void TstDlgMath::valueEdits_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<Answers>("state");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<double>("shownBefore"); // NAN: as the answers left it
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("sent");

    const Answers limits = {{"CALC:LIM:LOW?\n", "+1.500000E+00"},
                            {"CALC:LIM:UPP?\n", "+2.000000E+00"},
                            {"CALC:LIM:STAT?\n", "0"}};
    // A prefix is part of the typed text: "500m" is 0.5. The command is followed by the value's
    // own query and the limit state, without the scaling state.
    QTest::addRow("lower limit") << 1 << limits << "sbLimitLower" << qQNaN() << "500m"
                                 << QStringList{cmd("CALC:LIM:LOW %1\n", 0.5), "CALC:LIM:LOW?\n",
                                                "CALC:LIM:STAT?\n"};
    // The meter reported 1.5 and the edit is made to show 3. Typing 1.5 goes back to the meter's
    // value, so no command is expected.
    QTest::addRow("lower limit equal to the meter's")
        << 1 << limits << "sbLimitLower" << 3.0 << "1.5" << QStringList{};
    QTest::addRow("upper limit in exponent notation")
        << 1 << limits << "sbLimitUpper" << qQNaN() << "1e1"
        << QStringList{cmd("CALC:LIM:UPP %1\n", 10), "CALC:LIM:UPP?\n", "CALC:LIM:STAT?\n"};
    QTest::addRow("upper limit equal to the meter's")
        << 1 << limits << "sbLimitUpper" << 0.0 << "2" << QStringList{};
    const Answers refs = {{"CALC:SCAL:DB:REF?\n", "0"},
                          {"CALC:SCAL:DBM:REF?\n", "600"},
                          {"CALC:SCAL:FUNC?\n", "DB"},
                          {scaleStat, "0"}};
    QTest::addRow("dB reference") << 2 << refs << "sbdBValue" << qQNaN() << "-3"
                                  << QStringList{cmd("CALC:SCAL:DB:REF %1\n", -3),
                                                 "CALC:SCAL:DB:REF?\n", scaleStat};
    QTest::addRow("dBm reference on the dB page")
        << 2 << refs << "sbdBmValue" << qQNaN() << "50"
        << QStringList{cmd("CALC:SCAL:DBM:REF %1\n", 50), "CALC:SCAL:DBM:REF?\n", scaleStat};
    QTest::addRow("dBm reference equal to the meter's")
        << 2 << refs << "sbdBmValue" << 50.0 << "600" << QStringList{};
    // The dBm page has its own edit for the same meter setting, so "1k" typed here sends the same
    // command as sbdBmValue would, with 1000.
    QTest::addRow("dBm reference on the dBm page")
        << 5 << refs << "sbdBmValue_2" << qQNaN() << "1k"
        << QStringList{cmd("CALC:SCAL:DBM:REF %1\n", 1000), "CALC:SCAL:DBM:REF?\n", scaleStat};
    const Answers rel = {{"CALC:RELAT:STAT?\n", "1"}, {"CALC:RELAT:DATA?\n", "+1.000000E-01"}};
    QTest::addRow("relative value")
        << 3 << rel << "sbRelData" << qQNaN() << "1.25"
        << QStringList{cmd("CALC:RELAT:DATA %1\n", 1.25), "CALC:RELAT:DATA?\n"};
    // The meter's +1.000000E-01 and the typed "100m" are both 0.1; the values have to be compared,
    // not their texts.
    QTest::addRow("relative value equal to the meter's")
        << 3 << rel << "sbRelData" << 7.0 << "100m" << QStringList{};
}

void TstDlgMath::valueEdits()
{
    QFETCH(int, page);
    QFETCH(Answers, state);
    QFETCH(QString, edit);
    QFETCH(double, shownBefore);
    QFETCH(QString, typed);
    QFETCH(QStringList, sent);

    MathDriver drv;
    QScopedPointer<dlgMath> dlg(openOnPage(drv, page, state));
    QVERIFY(pageEnabled(*dlg, page));
    QVERIFY(drv.take().isEmpty());

    auto *e = dlg->findChild<DoubleEdit *>(edit);
    QVERIFY(e);
    // An edit that shows something else than the meter's value (an earlier edit whose
    // answer is still out, say) and is set back to the meter's value sends nothing.
    if (!qIsNaN(shownBefore))
        e->setValue(shownBefore);
    // Selecting the old text first lets the typed keys replace it instead of being inserted into
    // it. Return then ends the edit.
    e->selectAll();
    QTest::keyClicks(e, typed);
    QTest::keyClick(e, Qt::Key_Return);

    // The queue was last emptied before setValue(), so this also shows that setting an edit from
    // code sends nothing.
    QCOMPARE(drv.take(), sent);
    // The page is disabled exactly when something was sent, because the dialog then waits for the
    // meter. An edit that sends nothing must leave it usable, since no answer would come to enable
    // it again.
    QCOMPARE(pageEnabled(*dlg, page), sent.isEmpty());
}

void TstDlgMath::clearButtons()
{
    MathDriver drv;
    QScopedPointer<dlgMath> dlg(openOnPage(drv, 0, {}));
    // Statistics are off at this point, and the results are still queried after the clear. That
    // differs from the timer, which asks for nothing while statistics are off.
    dlg->findChild<QPushButton *>(QStringLiteral("btnStatisticsStateClear"))->click();
    // The cleared values are shown at once.
    QCOMPARE(drv.take(),
             QStringList({"CALC:AVER:CLE\n", "CALC:AVER:COUN?\n", "CALC:AVER:AVER?\n",
                          "CALC:AVER:MIN?\n", "CALC:AVER:MAX?\n", "CALC:AVER:SDEV?\n"}));
    dlg->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    drv.take();
    // The limit state has to be answered before the click, because click() does nothing on a
    // disabled button.
    drv.answer(QStringLiteral("CALC:LIM:STAT?\n"), "0");
    dlg->findChild<QPushButton *>(QStringLiteral("btnLimitClear"))->click();
    QCOMPARE(drv.take(), QStringList({"CALC:LIM:CLE\n", "CALC:LIM:FAIL?\n"}));
}

void TstDlgMath::closeKeys_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("Escape") << "escape";
    // Sends the key to a radio button instead of the dialog, so the switch has to let Escape
    // through to its parent.
    QTest::addRow("Escape on a switch") << "escape-switch";
    QTest::addRow("Close button") << "button";
    QTest::addRow("Close button while the meter is silent") << "button-silent";
}

void TstDlgMath::closeKeys()
{
    QFETCH(QString, how);
    MathDriver drv;
    QScopedPointer<dlgMath> dlg;
    if (how.endsWith("silent")) {
        // Built by hand because openOnPage() would answer the first queries. The construction
        // queries stay in the queue, which is why the last check looks for the clear command and
        // not for an empty queue.
        drv.setCurrentFunction(QStringLiteral("DCV"), 2);
        dlg.reset(new dlgMath(&drv, nullptr)); // no answer: every page stays disabled
    } else {
        dlg.reset(openOnPage(drv, 0, {}));
    }
    bool closed = false;
    const int result = runModal(*dlg, [&](QDialog *d) {
        if (how == "escape")
            QTest::keyClick(d, Qt::Key_Escape);
        else if (how == "escape-switch")
            QTest::keyClick(d->findChild<QRadioButton *>(QStringLiteral("rbStatisticsStateOn")),
                            Qt::Key_Escape);
        else
            d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close)->click();
        // Taken before close() is called below, since afterwards the dialog would be hidden in any
        // case.
        closed = !d->isVisible();
        d->close(); // leaves the modal loop if the key did not
    });
    // This is the check that tells whether the key or button worked. The result alone cannot,
    // because QDialog also reports Rejected when it is closed by close().
    QVERIFY(closed);
    QCOMPARE(result, int(QDialog::Rejected));
    // Closing sends nothing of its own.
    QVERIFY(!drv.take().contains("CALC:AVER:CLE\n"));
}

void TstDlgMath::returnKeyClearsNothing()
{
    // The Clear buttons are no default buttons: Return in the shown dialog (on a switch, or
    // ending a value edit) must not clear the meter's statistics or limit results.
    MathDriver drv;
    QScopedPointer<dlgMath> dlg(openOnPage(drv, 0, {}));
    // The dialog has to be really shown: QDialog chooses a default button among its auto-default
    // push buttons when it becomes visible, and that is the button Return would press.
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.data()));
    auto *on = dlg->findChild<QRadioButton *>(QStringLiteral("rbStatisticsStateOn"));
    on->setFocus();
    QTest::keyClick(on, Qt::Key_Return);
    // An empty queue rules out the clear command and also a switch command, so Return on the radio
    // button must not change statistics either.
    QCOMPARE(drv.take(), QStringList());

    dlg->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    drv.take();
    // The limit state enables the page, and the lower limit of 1 makes the 2 typed below a change
    // that has to be sent.
    drv.answerAll({{"CALC:LIM:LOW?\n", "1"}, {"CALC:LIM:STAT?\n", "0"}});
    auto *lower = dlg->findChild<DoubleEdit *>(QStringLiteral("sbLimitLower"));
    lower->setFocus();
    lower->selectAll();
    QTest::keyClicks(lower, QStringLiteral("2"));
    // Return must send the edited limit and nothing else. The exact list that follows would fail
    // on an added CALC:LIM:CLE.
    QTest::keyClick(lower, Qt::Key_Return);
    QCOMPARE(drv.take(),
             QStringList({cmd("CALC:LIM:LOW %1\n", 2), "CALC:LIM:LOW?\n", "CALC:LIM:STAT?\n"}));
}

void TstDlgMath::meterResultsShown_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("scaled");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<QStringList>("shown"); // count, average, minimum, maximum, deviation

    const Answers three = {{"CALC:AVER:COUN?\n", "3"},
                           {"CALC:AVER:AVER?\n", "+2.00000E-03"},
                           {"CALC:AVER:MIN?\n", "+1.00000E-03"},
                           {"CALC:AVER:MAX?\n", "+3.00000E-03"},
                           {"CALC:AVER:SDEV?\n", "+1.00000E-03"}};
    // Both characters are given by code point because they have look-alikes: the micro sign U+00B5
    // and the Greek capital omega U+03A9, not the Greek mu or the separate ohm sign.
    const QString mu = QString(QChar(0x00b5));
    const QString ohm = QString(QChar(0x03a9));
    QTest::addRow("volts") << "DCV" << false << three
                           << QStringList{"3", "2mV", "1mV", "3mV", "1mV"};
    // While scaled, the values carry dBm and no prefix: 7.07107E-01 is shown as 0.707107dBm,
    // whereas in volts 2.00000E-03 becomes 2mV.
    QTest::addRow("dBm while scaled")
        << "DCV" << true
        << Answers{{"CALC:AVER:COUN?\n", "2"},
                   {"CALC:AVER:AVER?\n", "-1.25000E+01"},
                   {"CALC:AVER:MIN?\n", "-1.30000E+01"},
                   {"CALC:AVER:MAX?\n", "-1.20000E+01"},
                   {"CALC:AVER:SDEV?\n", "+7.07107E-01"}}
        << QStringList{"2", "-12.5dBm", "-13dBm", "-12dBm", "0.707107dBm"};
    // Covers three ranges at once: 1234.56 becomes 1.23456k, 1.5E-05 becomes 15 with the micro
    // prefix, and 9.9E+37 is shown as OL instead of a number.
    QTest::addRow("ohms with overload")
        << "O2W" << false
        << Answers{{"CALC:AVER:COUN?\n", "2"},
                   {"CALC:AVER:AVER?\n", "+1.23456E+03"},
                   {"CALC:AVER:MIN?\n", "+1.23456E+03"},
                   {"CALC:AVER:MAX?\n", "+9.90000E+37"},
                   {"CALC:AVER:SDEV?\n", "+1.50000E-05"}}
        << QStringList{"2", "1.23456k" + ohm, "1.23456k" + ohm, "OL", "15" + mu + ohm};
    // With a count of 0 the other labels stay empty, although the meter answers them with zeros
    // that could pass for real readings.
    QTest::addRow("nothing counted") << "DCV" << false
                                     << Answers{{"CALC:AVER:COUN?\n", "0"},
                                                {"CALC:AVER:AVER?\n", "+0.00000E+00"},
                                                {"CALC:AVER:MIN?\n", "+0.00000E+00"},
                                                {"CALC:AVER:MAX?\n", "+0.00000E+00"},
                                                {"CALC:AVER:SDEV?\n", "+0.00000E+00"}}
                                     << QStringList{"0", "", "", "", ""};
}

void TstDlgMath::meterResultsShown()
{
    QFETCH(QString, function);
    QFETCH(bool, scaled);
    QFETCH(Answers, answers);
    QFETCH(QStringList, shown);

    MathDriver drv;
    drv.setCurrentFunction(function);
    // Given in every row, also the unscaled ones, so the DBM function by itself must not change
    // the unit; the scaling state decides.
    drv.answer(QStringLiteral("CALC:SCAL:FUNC?\n"), "DBM");
    dlgMath dlg(&drv, nullptr);
    drv.take();
    drv.answerAll({{"CALC:AVER:STAT?\n", "1"}, {scaleStat, scaled ? "1" : "0"}});
    // Statistics on: the meter is asked for its values at the next renewal.
    QCOMPARE(drv.take(), QStringList());
    // Triggers the renewal by emitting the timer's signal directly, so the test need not wait for
    // the real interval.
    QMetaObject::invokeMethod(dlg.findChild<QTimer *>(QStringLiteral("resultsTimer")), "timeout");
    QCOMPARE(drv.take(), QStringList({"CALC:AVER:COUN?\n", "CALC:AVER:AVER?\n", "CALC:AVER:MIN?\n",
                                      "CALC:AVER:MAX?\n", "CALC:AVER:SDEV?\n"}));
    drv.answerAll(answers);
    QStringList texts;
    for (const char *name :
         {"lblStatCount", "lblStatAverage", "lblStatMinimum", "lblStatMaximum", "lblStatDeviation"})
        texts << dlg.findChild<QLabel *>(QLatin1String(name))->text();
    QCOMPARE(texts, shown);

    // The limit page shows how many readings the meter found outside the limits.
    dlg.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    drv.take();
    // The limits have to be reported as on; the failure count is then asked for at the next
    // timeout, not right away.
    drv.answerAll({{"CALC:LIM:LOW?\n", "0"}, {"CALC:LIM:UPP?\n", "1"}, {"CALC:LIM:STAT?\n", "1"}});
    QCOMPARE(drv.take(), QStringList());
    QMetaObject::invokeMethod(dlg.findChild<QTimer *>(QStringLiteral("resultsTimer")), "timeout");
    // The renewal follows the page shown: statistics are still on, but on the limit page the
    // failure count is the sole query.
    QCOMPARE(drv.take(), QStringList{"CALC:LIM:FAIL?\n"});
    drv.answer(QStringLiteral("CALC:LIM:FAIL?\n"), "17");
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("lblLimitFailures"))->text(),
             QStringLiteral("17"));
    dlg.findChild<QPushButton *>(QStringLiteral("btnLimitClear"))->click();
    QCOMPARE(drv.take(), QStringList({"CALC:LIM:CLE\n", "CALC:LIM:FAIL?\n"}));
}

void TstDlgMath::resultsAskedOnlyWhenAnswered()
{
    MathDriver drv;
    drv.setCurrentFunction(QStringLiteral("DCV"));
    dlgMath dlg(&drv, nullptr);
    auto *timer = dlg.findChild<QTimer *>(QStringLiteral("resultsTimer"));
    // The timer has to run from construction on, before anything is answered; whether a timeout
    // sends queries is decided when it fires.
    QVERIFY(timer && timer->isActive());
    drv.take();
    drv.answerAll({{"CALC:AVER:STAT?\n", "0"}, {scaleStat, "0"}});
    // Off: nothing to ask for.
    QMetaObject::invokeMethod(timer, "timeout");
    // Looks at the queue without emptying it, unlike take(). That matters here, because queries
    // still waiting in the queue are what holds back the next renewal.
    QCOMPARE(drv.queuedCommands(), QStringList());
    drv.answer(QStringLiteral("CALC:AVER:STAT?\n"), "1");
    QMetaObject::invokeMethod(timer, "timeout");
    // One query for each result label: count, average, minimum, maximum and deviation. Two more
    // timeouts must leave the number at 5 and not raise it to 15.
    QCOMPARE(drv.queuedCommands().size(), 5);
    // A meter that has not answered yet is not asked again.
    QMetaObject::invokeMethod(timer, "timeout");
    QMetaObject::invokeMethod(timer, "timeout");
    QCOMPARE(drv.queuedCommands().size(), 5);
    // No answers are delivered here. Emptying the queue is enough for the next timeout to ask for
    // the five values again.
    drv.take();
    QMetaObject::invokeMethod(timer, "timeout");
    QCOMPARE(drv.take().size(), 5);
}

// Provides main() with the application object that widgets need. The moc include below is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstDlgMath)
#include "tst_dlgmath.moc"
