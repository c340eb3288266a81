/*
 * Checks the option dialog as a plain form: its texts, limits and grid layout, the link between
 * its Infinite button and the sample count, and the result of its two buttons. Each test builds a
 * fresh OptionDialog and reads its public widgets directly; only buttons() runs it modally,
 * through runModal(). The layout test finds widgets by grid cell and object name, so moving a row
 * or renaming an object means changing the table too.
 */
#include "DialogRunner.h"
#include "OptionDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <limits>

class TstOptionDialog : public QObject
{
    Q_OBJECT

private slots:
    void widgets();
    void gridRows_data();
    void gridRows();
    void infiniteGreysSamplePoints();
    void buttons_data();
    void buttons();
};

void TstOptionDialog::widgets()
{
    OptionDialog dlg(nullptr);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Options"));
    QCOMPARE(dlg.cbLanguage->count(), 2);
    QCOMPARE(dlg.cbLanguage->itemText(0), QStringLiteral("English"));
    QCOMPARE(dlg.cbLanguage->itemData(0).toString(), QStringLiteral("EN"));
    QCOMPARE(dlg.cbLanguage->itemText(1), QStringLiteral("中文"));
    QCOMPARE(dlg.cbLanguage->itemData(1).toString(), QStringLiteral("CN"));
    QVERIFY(dlg.cbLanguage->itemIcon(0).isNull());

    QCOMPARE(dlg.sbSamplePoints->minimum(), 1);
    QCOMPARE(dlg.sbSamplePoints->maximum(), std::numeric_limits<int>::max());
    // Below the minimum the spin box clamps instead of refusing, so 0 becomes 1; the sample rate
    // further down does accept 0.
    dlg.sbSamplePoints->setValue(0);
    QCOMPARE(dlg.sbSamplePoints->value(), 1);
    QCOMPARE(dlg.sbSampleRate->minimum(), 0);
    QCOMPARE(dlg.sbSampleRate->maximum(), std::numeric_limits<int>::max());
    QCOMPARE(dlg.sbSampleRate->suffix(), QStringLiteral("ms"));
    dlg.sbSampleRate->setValue(0);
    QCOMPARE(dlg.sbSampleRate->value(), 0);
    // The check box has no text of its own because its caption is the label in column 0 of the
    // grid, which gridRows() checks.
    QVERIFY(dlg.cbSkipRepeat->text().isEmpty());
    QCOMPARE(dlg.infinite->text(), QStringLiteral("Infinite"));
    QCOMPARE(dlg.btnOk->text(), QStringLiteral("Ok"));
    QCOMPARE(dlg.btnCancel->text(), QStringLiteral("Cancel"));
}

// The field and extra columns hold object names, not captions, so the widgets must carry these
// names.
void TstOptionDialog::gridRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("extra");

    QTest::addRow("language") << 0 << "Language"
                              << "cbLanguage"
                              << "";
    QTest::addRow("sample points") << 1 << "Sample points"
                                   << "sbSamplePoints"
                                   << "infinite";
    QTest::addRow("sample rate") << 2 << "Sample rate"
                                 << "sbSampleRate"
                                 << "";
    QTest::addRow("skip repeat") << 3 << "Skip repeat reading"
                                 << "cbSkipRepeat"
                                 << "";
    QTest::addRow("reconnect") << 4 << "Reconnect automatically"
                               << "cbReconnect"
                               << "";
    QTest::addRow("log readings") << 5 << "Log every reading to a file"
                                  << "cbLogReadings"
                                  << "";
    QTest::addRow("log file") << 6 << "Log file"
                              << "edtLogFile"
                              << "btnLogFile";
}

void TstOptionDialog::gridRows()
{
    QFETCH(int, row);
    QFETCH(QString, label);
    QFETCH(QString, field);
    QFETCH(QString, extra);

    OptionDialog dlg(nullptr);
    auto *grid = dlg.findChild<QGridLayout *>();
    QVERIFY(grid);
    auto *l = qobject_cast<QLabel *>(grid->itemAtPosition(row, 0)->widget());
    QVERIFY(l);
    QCOMPARE(l->text(), label);
    // Tests the one flag, so a vertical alignment set beside it does no harm.
    QVERIFY(l->alignment() & Qt::AlignRight);
    QCOMPARE(grid->itemAtPosition(row, 1)->widget()->objectName(), field);
    // Column 2 is filled in some rows only. itemAtPosition() returns null for a free cell, which
    // is turned into an empty name to compare with the table.
    QLayoutItem *third = grid->itemAtPosition(row, 2);
    QCOMPARE(third ? third->widget()->objectName() : QString(), extra);
}

// Uses click() and not setChecked(), to go the way a user does; the second click shows that the
// lock is undone.
void TstOptionDialog::infiniteGreysSamplePoints()
{
    OptionDialog dlg(nullptr);
    QVERIFY(dlg.sbSamplePoints->isEnabled());
    dlg.infinite->click();
    QVERIFY(dlg.infinite->isChecked());
    QVERIFY(!dlg.sbSamplePoints->isEnabled());
    dlg.infinite->click();
    QVERIFY(dlg.sbSamplePoints->isEnabled());
}

void TstOptionDialog::buttons_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("result");
    // The cast is needed because the column is int and Qt Test accepts no enum value in it.
    QTest::addRow("Ok accepts") << true << int(QDialog::Accepted);
    QTest::addRow("Cancel rejects") << false << int(QDialog::Rejected);
}

void TstOptionDialog::buttons()
{
    QFETCH(bool, ok);
    QFETCH(int, result);

    OptionDialog dlg(nullptr);
    dlg.sbSampleRate->setValue(500);
    // The rate goes from 500 to 250 while the dialog runs, before either button is clicked. Both
    // rows expect 250 afterwards, so Cancel must not bring back 500.
    const int r = runModal(dlg, [&](QDialog *) {
        dlg.sbSampleRate->setValue(250);
        (ok ? dlg.btnOk : dlg.btnCancel)->click();
    });
    QCOMPARE(r, result);
    // The dialog only presents: the caller decides what a rejected dialog means.
    QCOMPARE(dlg.sbSampleRate->value(), 250);
}

QTEST_MAIN(TstOptionDialog)
#include "tst_optiondialog.moc"
