/*
 * Checks the temperature sensor dialog: which radio button and page a sensor code selects, what
 * number the dialog answers with, and how its fields limit what they are given. One index ties it
 * together, since a code's place in the list is also its button, its tab page and the value of
 * selection. sensorChoice() runs the dialog modally and reads the outcome afterwards; the other
 * tests inspect it without running it. The widgets are reached through the dialog's ui member, so
 * their names there matter.
 */
#include "DialogRunner.h"
#include "DlgTempSetting.h"

#include <QRadioButton>
#include <QTabBar>
#include <QtTest>

class TstTempSetting : public QObject
{
    Q_OBJECT

private slots:
    void sensorChoice_data();
    void sensorChoice();
    void form();
    void fieldsClampWhatTheCallerSets();
};

// The order is part of the test: RTD is 0 and TC is 4, and the tables below use these positions.
static const QStringList sensors = {"RTD", "FRTD", "THER", "FTH", "TC"};

// Looks at direct children only, so a radio button placed inside a tab page or group box would not
// be found. form() checks that the list comes in Tag order, which lets sensorChoice() use a
// position as sensor index.
static QList<QRadioButton *> radios(QDialog *dlg)
{
    return dlg->findChildren<QRadioButton *>(QString(), Qt::FindDirectChildrenOnly);
}

void TstTempSetting::sensorChoice_data()
{
    QTest::addColumn<QString>("current");
    // -1 leaves the radio buttons alone, so the row tests the choice made from the code itself.
    QTest::addColumn<int>("click");
    QTest::addColumn<int>("checked"); // -1: none
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("answer");

    QTest::addRow("two-wire RTD") << "RTD" << -1 << 0 << 0 << 0;
    QTest::addRow("four-wire RTD shows its R0 page") << "FRTD" << -1 << 1 << 1 << 1;
    QTest::addRow("thermistor") << "THER" << -1 << 2 << 2 << 2;
    QTest::addRow("thermocouple") << "TC" << -1 << 4 << 4 << 4;
    QTest::addRow("RTD to thermocouple") << "RTD" << 4 << 4 << 4 << 4;
    QTest::addRow("thermocouple to four-wire thermistor") << "TC" << 3 << 3 << 3 << 3;
    // Without a match no button is checked and the answer is -1, yet page 4 is showing; the page
    // alone does not tell that a sensor was chosen.
    QTest::addRow("unknown code checks nothing") << "XYZ" << -1 << -1 << 4 << -1;
    QTest::addRow("code is case-sensitive") << "rtd" << -1 << -1 << 4 << -1;
    QTest::addRow("unknown code, then chosen") << "" << 1 << 1 << 1 << 1;
}

void TstTempSetting::sensorChoice()
{
    QFETCH(QString, current);
    QFETCH(int, click);
    QFETCH(int, checked);
    QFETCH(int, page);
    QFETCH(int, answer);

    DlgTempSetting dlg(sensors, current, nullptr);
    const auto buttons = radios(&dlg);
    // Must hold before the callback runs, since it indexes this list with click values up to 4.
    QCOMPARE(buttons.size(), 5);
    const int result = runModal(dlg, [&](QDialog *d) {
        if (click >= 0)
            buttons.at(click)->click();
        pressBox(d, QDialogButtonBox::Ok);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    // With checked at -1 the comparison is false for each i, so all five buttons must be off.
    for (int i = 0; i < buttons.size(); ++i)
        QCOMPARE(buttons.at(i)->isChecked(), i == checked);
    QCOMPARE(dlg.ui->tabWidget->currentIndex(), page);
    QCOMPARE(dlg.selection, answer);
}

void TstTempSetting::form()
{
    DlgTempSetting dlg(sensors, QStringLiteral("RTD"), nullptr);
    QCOMPARE(dlg.objectName(), QStringLiteral("DlgTempSetting"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Dialog"));
    QStringList names;
    for (auto *rb : radios(&dlg)) {
        names << rb->text();
        // The name has just been added, so the first button sees size 1 and must have Tag 0, the
        // last size 5 and Tag 4.
        QCOMPARE(rb->property("Tag").toInt(), names.size() - 1);
    }
    QCOMPARE(names, QStringList({"RTD 2W", "RTD 4W", "Thermis2w", "Thermis4w", "TCouple"}));
    QVERIFY(dlg.ui->tabWidget->tabBar()->isHidden());
    QCOMPARE(dlg.ui->tabWidget->count(), 5);

    QStringList types;
    for (int i = 0; i < dlg.ui->cbTCType->count(); ++i)
        types << dlg.ui->cbTCType->itemText(i);
    QCOMPARE(types, QStringList({"J", "K", "E", "T", "N", "R", "S", "B"}));
    QCOMPARE(dlg.ui->cbTCRef->count(), 2);
    QCOMPARE(dlg.ui->cbTCRef->itemText(0), QStringLiteral("Internal"));
    QCOMPARE(dlg.ui->cbTCRef->itemText(1), QStringLiteral("Fixed"));
    QCOMPARE(dlg.ui->label->text(), QStringLiteral("R0"));
    QCOMPARE(dlg.ui->label_3->text(), QStringLiteral("R0"));
    QCOMPARE(dlg.ui->label_4->text(), QStringLiteral("Type"));
    QCOMPARE(dlg.ui->label_2->text(), QStringLiteral("Reference"));
    QCOMPARE(dlg.ui->lblOffset->text(), QStringLiteral("Offset"));
    // Each page holds its own fields.
    QVERIFY(dlg.ui->tab->isAncestorOf(dlg.ui->sbR0_1));
    QVERIFY(dlg.ui->tab_2->isAncestorOf(dlg.ui->sbR0_2));
    // children() also lists layouts, so these two pages must be bare, without even an empty
    // layout.
    QVERIFY(dlg.ui->tab_3->children().isEmpty());
    QVERIFY(dlg.ui->tab_4->children().isEmpty());
    QVERIFY(dlg.ui->tab_5->isAncestorOf(dlg.ui->sbOffset));
    QCOMPARE(dlg.ui->sbR0_1->minimumWidth(), 100);
    QCOMPARE(dlg.ui->sbR0_2->minimumWidth(), 100);

    // "TC" matches nothing when the sensor list is empty: the result is the same as for an unknown
    // code, page 4 and selection -1.
    DlgTempSetting none({}, QStringLiteral("TC"), nullptr);
    QVERIFY(radios(&none).isEmpty());
    QCOMPARE(none.ui->tabWidget->currentIndex(), 4);
    QCOMPARE(none.selection, -1);
}

void TstTempSetting::fieldsClampWhatTheCallerSets()
{
    DlgTempSetting dlg(sensors, QStringLiteral("TC"), nullptr);
    dlg.ui->sbR0_1->setValue(100);
    // Above the limit the field takes its maximum, so 90000 becomes 80000.
    dlg.ui->sbR0_2->setValue(90000);
    dlg.ui->cbTCType->setCurrentText(QStringLiteral("T"));
    dlg.ui->cbTCRef->setCurrentIndex(1);
    dlg.ui->sbOffset->setValue(-2.5);
    QCOMPARE(dlg.ui->sbR0_1->value(), 100.0);
    QCOMPARE(dlg.ui->sbR0_2->value(), 80000.0);
    // Selecting by text must land on T's place in the list J, K, E, T, which is index 3.
    QCOMPARE(dlg.ui->cbTCType->currentIndex(), 3);
    // A reference junction below 0 (a negative offset, a cold fixed junction) shows as it is.
    QCOMPARE(dlg.ui->sbOffset->value(), -2.5);
    QCOMPARE(dlg.ui->sbOffset->text(), QStringLiteral("-2.50"));
    dlg.ui->sbR0_1->setValue(100.39);
    QCOMPARE(dlg.ui->sbR0_1->text(), QStringLiteral("100.39")); // R0 is not cut to an integer
    // The offset stops at 99.99, the largest two-decimal number below 100, so 123.456 is clamped
    // and not merely rounded to 123.46.
    dlg.ui->sbOffset->setValue(123.456);
    QCOMPARE(dlg.ui->sbOffset->value(), 99.99);
    dlg.ui->sbOffset->setValue(12.345);
    QCOMPARE(dlg.ui->sbOffset->text(), QStringLiteral("12.35")); // two decimals
}

QTEST_MAIN(TstTempSetting)
#include "tst_tempsetting.moc"
