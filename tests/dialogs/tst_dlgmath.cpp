#include "DialogRunner.h"
#include "DoubleEdit.h"
#include "MathDriver.h"
#include "Zerlin.h"
#include "dlgMath.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

namespace {

const QString scaleStat = QStringLiteral("CALC:SCAL:STAT?\n");

QString cmd(const char *format, double v)
{
    return QString::fromLatin1(format).arg(Zerlin::formatDouble(v));
}

QList<int> usableTabs(QTabWidget *tabs)
{
    QList<int> list;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabEnabled(i))
            list << i;
    return list;
}

const char *const groupNames[] = {"gb1", "gb2", "gb3", "gb4", nullptr, "gb6"};

} // namespace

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
    void escapeLeavesItOpen();
    void returnKeyClearsNothing();

private:
    // A dialog on DC voltage whose first page has been answered; the queue is empty.
    dlgMath *openOnPage(MathDriver &drv, int page, const Answers &answers);
    bool pageEnabled(dlgMath &dlg, int page);
};

bool TstDlgMath::pageEnabled(dlgMath &dlg, int page)
{
    auto *tabs = dlg.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    const char *gb = groupNames[page];
    return tabs->isEnabled() && (!gb || dlg.findChild<QGroupBox *>(QLatin1String(gb))->isEnabled());
}

dlgMath *TstDlgMath::openOnPage(MathDriver &drv, int page, const Answers &answers)
{
    drv.setCurrentFunction(QStringLiteral("DCV"), 2);
    auto *dlg = new dlgMath(&drv, nullptr);
    drv.take();
    drv.answerAll({{"CALC:AVER:STAT?\n", "0"}, {scaleStat, "0"}});
    auto *tabs = dlg->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    if (page != 0)
        tabs->setCurrentIndex(page);
    drv.take();
    drv.answerAll(answers);
    return dlg;
}

void TstDlgMath::formAndFunctionSetup_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("tempUnit"); // answer to UNIT:TEMP?, empty: none
    QTest::addColumn<QList<int>>("tabs");
    QTest::addColumn<QString>("limitUnit");
    QTest::addColumn<QString>("minUnit");
    QTest::addColumn<QString>("maxUnit");
    QTest::addColumn<QString>("relUnit");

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
    if (!function.isEmpty())
        drv.setCurrentFunction(function);
    if (!tempUnit.isEmpty())
        drv.answer(QStringLiteral("UNIT:TEMP?\n"), tempUnit.toLatin1());
    dlgMath dlg(&drv, nullptr);

    QCOMPARE(dlg.objectName(), QStringLiteral("dlgMath"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Math"));
    QVERIFY(!dlg.findChild<QDialogButtonBox *>());
    auto *tabWidget = dlg.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QCOMPARE(tabWidget->count(), 6);
    QCOMPARE(tabWidget->currentIndex(), 0);
    const QStringList titles = {"Statistics", "Limit", "dB", "Relatively", "", "dBm"};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(tabWidget->tabText(i), titles.at(i));
    QCOMPARE(usableTabs(tabWidget), tabs);

    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("lblLimitUpper"))->text(), limitUnit);
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("lblLimitLower"))->text(), limitUnit);
    QCOMPARE(dlg.findChild<QLabel *>(QStringLiteral("lblRelUnit"))->text(), relUnit);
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
    QVERIFY(rel->property("minUnit2").isValid());
    QCOMPARE(rel->property("minUnit2").toString(), QString());
}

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
    drv.answer(QStringLiteral("CALC:AVER:STAT?\n"), "1");
    QVERIFY(pageEnabled(dlg, 0));
    QVERIFY(dlg.isStateKnown());
    QVERIFY(dlg.findChild<QRadioButton *>(QStringLiteral("rbStatisticsStateOn"))->isChecked());
    QVERIFY(drv.take().isEmpty());
}

void TstDlgMath::pageChange_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("queries");
    QTest::addColumn<Answers>("notEnabling");
    QTest::addColumn<Answers>("enabling");

    QTest::addRow("statistics") << 0 << QStringList{"CALC:AVER:STAT?\n", scaleStat}
                                << Answers{{"CALC:LIM:STAT?\n", "0"}}
                                << Answers{{"CALC:AVER:STAT?\n", "0"}};
    QTest::addRow("limit") << 1
                           << QStringList{"CALC:LIM:LOW?\n", "CALC:LIM:UPP?\n", "CALC:LIM:STAT?\n",
                                          scaleStat}
                           << Answers{{"CALC:LIM:LOW?\n", "1"}, {"CALC:LIM:UPP?\n", "2"}}
                           << Answers{{"CALC:LIM:STAT?\n", "1"}};
    QTest::addRow("dB") << 2
                        << QStringList{"CALC:SCAL:DB:REF?\n", "CALC:SCAL:DBM:REF?\n",
                                       "CALC:SCAL:FUNC?\n", scaleStat}
                        << Answers{{"CALC:SCAL:DB:REF?\n", "0"},
                                   {"CALC:SCAL:DBM:REF?\n", "600"},
                                   {"CALC:SCAL:FUNC?\n", "DB"}}
                        << Answers{{scaleStat, "1"}};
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
    drv.take();
    drv.answerAll({{"CALC:LIM:STAT?\n", "0"}, {"CALC:RELAT:STAT?\n", "0"}, {scaleStat, "0"}});
    QVERIFY(tabs->isEnabled());

    tabs->setCurrentIndex(page);
    QCOMPARE(drv.take(), queries);
    QVERIFY(!pageEnabled(*dlg, page));
    QVERIFY(!dlg->isStateKnown());
    drv.answerAll(notEnabling);
    QVERIFY(!pageEnabled(*dlg, page));
    drv.answerAll(enabling);
    QVERIFY(pageEnabled(*dlg, page));
    QVERIFY(drv.take().isEmpty());
}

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
    QTest::addRow("statistics on")
        << 0 << Answers{} << "rbStatisticsStateOn"
        << QStringList{"CALC:AVER:STAT 1\n", "CALC:AVER:STAT?\n", scaleStat} << true;
    QTest::addRow("statistics off")
        << 0 << Answers{{"CALC:AVER:STAT?\n", "1"}} << "rbStatisticsStateOff"
        << QStringList{"CALC:AVER:STAT 0\n", "CALC:AVER:STAT?\n", scaleStat} << true;
    QTest::addRow("limit on") << 1 << limitState << "rbLimitOn"
                              << QStringList{"CALC:LIM:STAT 1\n", "CALC:LIM:STAT?\n", scaleStat}
                              << true;
    QTest::addRow("dB on sends the function first")
        << 2
        << Answers{{"CALC:SCAL:DB:REF?\n", "0"},
                   {"CALC:SCAL:DBM:REF?\n", "600"},
                   {"CALC:SCAL:FUNC?\n", "DBM"},
                   {scaleStat, "0"}}
        << "rbdBOn"
        << QStringList{"CALC:SCAL:FUNC DB\n", "CALC:SCAL:STAT 1\n", "CALC:SCAL:FUNC?\n", scaleStat}
        << false;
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
    QVERIFY(rb && !rb->isChecked());
    rb->click();
    QCOMPARE(drv.take(), sent);
    QVERIFY(!pageEnabled(*dlg, page));
    QCOMPARE(dlg->isStateKnown(), stateKnownAfter);
}

void TstDlgMath::answersAreNotSentBack_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<QStringList>("checked");

    QTest::addRow("statistics on, then scale dB on")
        << 0 << Answers{{"CALC:SCAL:FUNC?\n", "DB"}, {"CALC:AVER:STAT?\n", "1"}, {scaleStat, "1"}}
        << QStringList{"rbStatisticsStateOn", "rbdBOn", "rbdBmOff"};
    QTest::addRow("limit turns on after being known off")
        << 1 << Answers{{"CALC:LIM:STAT?\n", "0"}, {scaleStat, "0"}, {"CALC:LIM:STAT?\n", "1"}}
        << QStringList{"rbLimitOn", "rbdBOff", "rbdBmOff"};
    QTest::addRow("relative on") << 3
                                 << Answers{{"CALC:RELAT:STAT?\n", "1"},
                                            {scaleStat, "0"},
                                            {"CALC:RELAT:STAT?\n", "0"}}
                                 << QStringList{"rbRelOff"};
    QTest::addRow("dBm on while on the dBm page") << 5
                                                  << Answers{{"CALC:SCAL:DBM:REF?\n", "50"},
                                                             {"CALC:SCAL:FUNC?\n", "DBM"},
                                                             {scaleStat, "1"},
                                                             {"CALC:SCAL:FUNC?\n", "DB"},
                                                             {scaleStat, "1"}}
                                                  << QStringList{"rbdBOn", "rbdBmOff"};
    QTest::addRow("values") << 1
                            << Answers{{"CALC:LIM:LOW?\n", "-1.5"},
                                       {"CALC:LIM:UPP?\n", "2.5E+03"},
                                       {"CALC:SCAL:DB:REF?\n", "3"},
                                       {"CALC:SCAL:DBM:REF?\n", "600"},
                                       {"CALC:RELAT:DATA?\n", "0.25"}}
                            << QStringList{};
}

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
    QTest::addRow("lower limit") << 1 << limits << "sbLimitLower" << qQNaN() << "500m"
                                 << QStringList{cmd("CALC:LIM:LOW %1\n", 0.5), "CALC:LIM:LOW?\n",
                                                "CALC:LIM:STAT?\n"};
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
    QTest::addRow("dBm reference on the dBm page")
        << 5 << refs << "sbdBmValue_2" << qQNaN() << "1k"
        << QStringList{cmd("CALC:SCAL:DBM:REF %1\n", 1000), "CALC:SCAL:DBM:REF?\n", scaleStat};
    const Answers rel = {{"CALC:RELAT:STAT?\n", "1"}, {"CALC:RELAT:DATA?\n", "+1.000000E-01"}};
    QTest::addRow("relative value")
        << 3 << rel << "sbRelData" << qQNaN() << "1.25"
        << QStringList{cmd("CALC:RELAT:DATA %1\n", 1.25), "CALC:RELAT:DATA?\n"};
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
    e->selectAll();
    QTest::keyClicks(e, typed);
    QTest::keyClick(e, Qt::Key_Return);

    QCOMPARE(drv.take(), sent);
    QCOMPARE(pageEnabled(*dlg, page), sent.isEmpty());
}

void TstDlgMath::clearButtons()
{
    MathDriver drv;
    QScopedPointer<dlgMath> dlg(openOnPage(drv, 0, {}));
    dlg->findChild<QPushButton *>(QStringLiteral("btnStatisticsStateClear"))->click();
    QCOMPARE(drv.take(), QStringList{"CALC:AVER:CLE\n"});
    dlg->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    drv.take();
    drv.answer(QStringLiteral("CALC:LIM:STAT?\n"), "0");
    dlg->findChild<QPushButton *>(QStringLiteral("btnLimitClear"))->click();
    QCOMPARE(drv.take(), QStringList{"CALC:LIM:CLE\n"});
}

void TstDlgMath::escapeLeavesItOpen()
{
    MathDriver drv;
    QScopedPointer<dlgMath> dlg(openOnPage(drv, 0, {}));
    bool openAfterEscape = false;
    const int result = runModal(*dlg, [&](QDialog *d) {
        QTest::keyClick(d, Qt::Key_Escape);
        QTest::keyClick(d->findChild<QRadioButton *>(QStringLiteral("rbStatisticsStateOn")),
                        Qt::Key_Escape);
        openAfterEscape = d->isVisible();
        d->close(); // the window's close button
    });
    QVERIFY(openAfterEscape);
    QCOMPARE(result, int(QDialog::Rejected));
}

void TstDlgMath::returnKeyClearsNothing()
{
    // The Clear buttons are no default buttons: Return in the shown dialog (on a switch, or
    // ending a value edit) must not clear the meter's statistics or limit results.
    MathDriver drv;
    QScopedPointer<dlgMath> dlg(openOnPage(drv, 0, {}));
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.data()));
    auto *on = dlg->findChild<QRadioButton *>(QStringLiteral("rbStatisticsStateOn"));
    on->setFocus();
    QTest::keyClick(on, Qt::Key_Return);
    QCOMPARE(drv.take(), QStringList());

    dlg->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    drv.take();
    drv.answerAll({{"CALC:LIM:LOW?\n", "1"}, {"CALC:LIM:STAT?\n", "0"}});
    auto *lower = dlg->findChild<DoubleEdit *>(QStringLiteral("sbLimitLower"));
    lower->setFocus();
    lower->selectAll();
    QTest::keyClicks(lower, QStringLiteral("2"));
    QTest::keyClick(lower, Qt::Key_Return);
    QCOMPARE(drv.take(),
             QStringList({cmd("CALC:LIM:LOW %1\n", 2), "CALC:LIM:LOW?\n", "CALC:LIM:STAT?\n"}));
}

QTEST_MAIN(TstDlgMath)
#include "tst_dlgmath.moc"
