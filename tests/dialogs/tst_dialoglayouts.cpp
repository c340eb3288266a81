/*
 * Builds the program's dialogs with English and Chinese texts, shows them for real and checks what
 * a user would see. The two _data methods put factories in their rows instead of dialogs, so a
 * dialog is built only inside its test, after ChineseCatalogue has been set up. layout() then
 * measures the visible text widgets, while chineseLeavesNoEnglish() hands the dialog to
 * englishLeft() and looks for expected Chinese words. The rows share one function catalogue and
 * one MathDriver, both prepared in initTestCase(), which QtTest runs before the data methods.
 */
#include "ChineseCatalogue.h"
#include "DlgDevChoose.h"
#include "DlgFun.h"
#include "DlgIntAdj.h"
#include "DlgNormal.h"
#include "DlgRange.h"
#include "DlgTempSetting.h"
#include "FunInfo.h"
#include "MathDriver.h"
#include "OptionDialog.h"
#include "TestSupport.h"
#include "Zerlin.h"
#include "dlgMath.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The texts a Chinese user reads in `dlg` (labels, buttons, every item of a list, tab titles)
// that still hold an English word. Units, link kinds, sensor and thermocouple codes and
// numbers are the same in both languages.
QStringList englishLeft(QDialog *dlg)
{
    // The whole word is compared, case included: "mV" passes and "MV" is reported. A new unit that
    // stands without a number has to be added here in its exact spelling.
    static const QStringList kept = {"USB", "LAN", "RS232", "IP", "dB", "dBm", "mA", "R0", "RTD",
                                     "TC", "K", "J", "E", "T", "N", "R", "S", "B", "mV", "V", "Hz",
                                     // A language is named in its own language.
                                     "English"};
    // A word starts at a letter and may go on with digits, so "RS232" is one word, while "200mA"
    // gives "mA" with a digit just before it.
    static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z0-9]*"));
    QStringList texts;
    // isVisible() is false until the dialog has been shown, so the caller must show it first.
    // Widgets on tab pages in the background are skipped too, which is why each math page needs a
    // row of its own.
    for (QLabel *l : dlg->findChildren<QLabel *>())
        if (l->isVisible())
            texts << l->text();
    for (QAbstractButton *b : dlg->findChildren<QAbstractButton *>())
        if (b->isVisible())
            texts << b->text();
    for (QComboBox *c : dlg->findChildren<QComboBox *>())
        // The lists of devices found hold the system's own names.
        if (c->isVisible() && c->objectName() != QLatin1String("cbRS232No")
            && c->objectName() != QLatin1String("cbbUSBDevices"))
            for (int i = 0; i < c->count(); ++i)
                texts << c->itemText(i);
    for (QTabWidget *t : dlg->findChildren<QTabWidget *>())
        if (t->tabBar()->isVisible())
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabVisible(i))
                    texts << t->tabText(i);
    texts << dlg->windowTitle();
    QStringList left;
    for (const QString &text : qAsConst(texts)) {
        auto it = word.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString w = m.captured();
            // A unit after a number ("2k\u03a9", "200mA") reads the same in Chinese.
            if (m.capturedStart() > 0 && text.at(m.capturedStart() - 1).isDigit())
                continue;
            // A single capital next to Chinese is a half-translated name ("F电阻").
            const bool glued
                = text.contains(QRegularExpression(w + QStringLiteral("[\\x{4e00}-\\x{9fff}]")));
            // "R" alone is on the list and passes, but in "R电阻" it is glued and the text is
            // reported. The word holds only letters and digits, so it can go into the pattern
            // unescaped. The break lists a text once, however many English words it has.
            if (!kept.contains(w) || glued) {
                left << text;
                break;
            }
        }
    }
    return left;
}

} // namespace

using Factory = std::function<QDialog *()>;
// Lets QtTest store a Factory in a data column and QFETCH read it back. The macro has to stand at
// global scope, so the alias is outside the unnamed namespace.
Q_DECLARE_METATYPE(Factory)

// Every dialog, in English and in Chinese, laid out as shown: no text of a label, button or
// list may be cut or fall outside the window. With ZERLIN_SCREENSHOT_DIR set, each layout
// is also saved as a PNG picture for a look by eye.
class TstDialogLayouts : public QObject
{
    Q_OBJECT

public:
    // The list owns its FunInfo objects. The rows and dialogs get plain pointers to them, so they
    // may be freed only after the last row has run.
    ~TstDialogLayouts() override { qDeleteAll(catalogue); }

private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void chineseLeavesNoEnglish_data();
    void chineseLeavesNoEnglish();

private:
    QList<FunInfo *> catalogue;
    // The factories keep the address of this member and use it when their row runs, so it must
    // live as long as the test object.
    MathDriver driver;
};

void TstDialogLayouts::initTestCase()
{
    catalogue = buildFunctionCatalogue();
    driver.setCurrentFunction(QStringLiteral("DCV"));
    driver.answer(QStringLiteral("CALC:SCAL:FUNC?\n"), "DB");
}

void TstDialogLayouts::layout_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<Factory>("factory");

    // One entry per measuring function: the first with a given name and sub-name stays, later ones
    // are dropped. TEMP and TC share one key, so together they give a single entry.
    QList<const FunInfo *> functions;
    QStringList keys;
    for (const FunInfo *fi : qAsConst(catalogue)) {
        const QString key = (fi->scpiName == "TEMP" || fi->scpiName == "TC")
                                ? QStringLiteral("TEMP")
                                : fi->scpiName + fi->scpiSub;
        if (!keys.contains(key)) {
            keys << key;
            functions << fi;
        }
    }
    // Not reduced to one per key: the range dialog gets every RES entry, and its row picks at(1),
    // so the catalogue must hold at least two.
    QList<const FunInfo *> resistance;
    for (const FunInfo *fi : qAsConst(catalogue))
        if (fi->scpiName == "RES")
            resistance << fi;
    const QStringList sensors = {"RTD", "FRTD", "THER", "FTH", "TC"};
    MathDriver *drv = &driver;

    // The lambdas run after this method has returned, so they copy the lists they need instead of
    // referring to locals. The "function" row takes at(4) and so needs at least five different
    // functions.
    const QList<QPair<QString, Factory>> dialogs = {
        {"options", [] { return new OptionDialog(nullptr); }},
        {"function", [functions] { return new DlgFun(functions, functions.at(4), nullptr); }},
        {"range",
         [resistance] { return new DlgRange(resistance, resistance.at(1), false, nullptr); }},
        {"setting",
         [] {
             return new DlgNormal({"Slow", "Medium", "Fast"}, "Fast", nullptr);
         }},
        {"integer",
         [] {
             auto *d = new DlgIntAdj(nullptr);
             // The dialog is measured with a six-digit number set.
             d->setValue(100000);
             return d;
         }},
        {"sensor-rtd", [sensors] { return new DlgTempSetting(sensors, "FRTD", nullptr); }},
        {"sensor-tc", [sensors] { return new DlgTempSetting(sensors, "TC", nullptr); }},
    };
    const QList<int> mathPages = {0, 1, 2, 3, 5};
    for (const QString &lang : {QStringLiteral("en"), QStringLiteral("cn")}) {
        // The tag, such as "options-cn", is also the file name of the saved picture, so it must be
        // unique and usable as a file name.
        for (const auto &d : dialogs)
            QTest::addRow("%s-%s", qPrintable(d.first), qPrintable(lang)) << lang << d.second;
        for (int page : mathPages) {
            // The cast to Factory is needed because the row operator takes the type of its
            // argument as it is, and a bare lambda would not match the column.
            QTest::addRow("math-page%d-%s", page, qPrintable(lang)) << lang << Factory([drv, page] {
                auto *d = new dlgMath(drv, nullptr);
                // Only the widgets of the current page are visible and get measured, so the page
                // is chosen before the dialog is handed to layout().
                d->findChild<QTabWidget *>()->setCurrentIndex(page);
                drv->answer(QStringLiteral("CALC:AVER:STAT?\n"), "1");
                drv->answer(QStringLiteral("CALC:LIM:STAT?\n"), "0");
                drv->answer(QStringLiteral("CALC:RELAT:STAT?\n"), "0");
                drv->answer(QStringLiteral("CALC:SCAL:STAT?\n"), "1");
                drv->answer(QStringLiteral("CALC:LIM:UPP?\n"), "+1.500000E+00");
                drv->answer(QStringLiteral("CALC:LIM:LOW?\n"), "-2.500000E-01");
                drv->answer(QStringLiteral("CALC:SCAL:DB:REF?\n"), "-3.25");
                drv->answer(QStringLiteral("CALC:SCAL:DBM:REF?\n"), "6.000000E+02");
                drv->answer(QStringLiteral("CALC:RELAT:DATA?\n"), "1.234567E-03");
                return d;
            });
        }
    }
}

void TstDialogLayouts::layout()
{
    QFETCH(QString, language);
    QFETCH(Factory, factory);

    // Installed for the whole row: removing it sends a language change that puts the
    // button boxes back into English.
    ChineseCatalogue cn(language == QLatin1String("cn"));
    QVERIFY2(cn.isInstalled(), qPrintable(cn.error()));
    // Declared after the catalogue and therefore destroyed before it: the dialog is built and used
    // entirely while the translation is in place.
    std::unique_ptr<QDialog> dlg(factory());
    if (language == QLatin1String("cn")) {
        // 0x4e00 is where the common Chinese characters begin in Unicode. A title left as
        // "Options" starts with 0x4f and fails. The title must not be empty, as its first
        // character is read.
        QVERIFY2(dlg->windowTitle().at(0).unicode() >= 0x4e00, qPrintable(dlg->windowTitle()));
        if (auto *box = dlg->findChild<QDialogButtonBox *>()) {
            // A box without an Ok button is expected to have a Close button, whose text is then
            // read without a null check.
            if (QPushButton *ok = box->button(QDialogButtonBox::Ok))
                QCOMPARE(ok->text(), QStringLiteral("确定"));
            else
                QCOMPARE(box->button(QDialogButtonBox::Close)->text(), QStringLiteral("关闭"));
        }
    }

    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    // In the dialog's own coordinates, with the origin at its top left corner, to match the mapped
    // positions below. It is read after the window is exposed, when the layout has given the
    // widgets their sizes.
    const QRect window = dlg->rect();
    const auto widgets = dlg->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (!w->isVisible())
            continue;
        const bool textual = qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)
                             || qobject_cast<QComboBox *>(w);
        if (!textual)
            continue;
        // Made before the checks so that all three can report it, for example: btnOk "OK" 40x20,
        // needs 52x24.
        const QString what = QStringLiteral("%1 \"%2\" %3x%4, needs %5x%6")
                                 .arg(w->objectName(),
                                      qobject_cast<QLabel *>(w) ? qobject_cast<QLabel *>(w)->text()
                                      : qobject_cast<QAbstractButton *>(w)
                                          ? qobject_cast<QAbstractButton *>(w)->text()
                                          : qobject_cast<QComboBox *>(w)->currentText())
                                 .arg(w->width())
                                 .arg(w->height())
                                 .arg(w->minimumSizeHint().width())
                                 .arg(w->minimumSizeHint().height());
        // The minimum size hint grows with text and font, so a translated label that needs 52
        // pixels but got 40 fails here.
        QVERIFY2(w->width() >= w->minimumSizeHint().width(), qPrintable(what));
        QVERIFY2(w->height() >= w->minimumSizeHint().height(), qPrintable(what));
        // A widget's own position is relative to its parent, so it is mapped to the dialog first.
        // In a dialog 300 wide, a widget at x 250 with width 60 ends at 309, past the last column
        // 299, and fails.
        const QRect inWindow(w->mapTo(dlg.get(), QPoint(0, 0)), w->size());
        QVERIFY2(window.contains(inWindow), qPrintable(what));
    }

    const QString dir = qEnvironmentVariable("ZERLIN_SCREENSHOT_DIR");
    // Unset and empty both mean no picture. A failed check above returns at once, so a picture is
    // written only for rows that passed.
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        const QString file
            = QDir(dir).filePath(QString::fromLatin1(QTest::currentDataTag()) + ".png");
        QVERIFY(dlg->grab().save(file));
    }
}

void TstDialogLayouts::chineseLeavesNoEnglish_data()
{
    QTest::addColumn<Factory>("factory");
    // Texts that must turn up in the dialog. With an empty list the row checks only that no
    // English is left.
    QTest::addColumn<QStringList>("mustShow");

    QList<const FunInfo *> functions;
    QStringList keys;
    for (const FunInfo *fi : qAsConst(catalogue)) {
        const QString key = (fi->scpiName == "TEMP" || fi->scpiName == "TC")
                                ? QStringLiteral("TEMP")
                                : fi->scpiName + fi->scpiSub;
        if (!keys.contains(key)) {
            keys << key;
            functions << fi;
        }
    }
    const QStringList sensors = {"RTD", "FRTD", "THER", "FTH", "TC"};
    MathDriver *drv = &driver;
    QTest::addRow("function") << Factory(
        [functions] { return new DlgFun(functions, nullptr, nullptr); })
                              << QStringList{QString::fromUtf8("直流电压"),
                                             QString::fromUtf8("交流电流"),
                                             QString::fromUtf8("四线电阻")};
    // Opened on the serial page, so that englishLeft() finds its lists visible.
    QTest::addRow("connection") << Factory(
        [drv] { return new DlgDevChoose(drv, DlgDevChoose::RS232, nullptr); })
                                << QStringList{QString::fromUtf8("无"), QString::fromUtf8("奇校验"),
                                               QString::fromUtf8("偶校验")};
    QTest::addRow("options") << Factory([] { return new OptionDialog(nullptr); }) << QStringList();
    QTest::addRow("sensor") << Factory([sensors] {
        return new DlgTempSetting(sensors, "TC", nullptr);
    }) << QStringList();
    for (int page : {0, 1, 2, 3, 5})
        QTest::addRow("math page %d", page) << Factory([drv, page] {
            auto *d = new dlgMath(drv, nullptr);
            d->findChild<QTabWidget *>()->setCurrentIndex(page);
            return d;
        }) << QStringList{QString::fromUtf8("关闭")};
}

void TstDialogLayouts::chineseLeavesNoEnglish()
{
    QFETCH(Factory, factory);
    QFETCH(QStringList, mustShow);
    ChineseCatalogue cn;
    QVERIFY2(cn.isInstalled(), qPrintable(cn.error()));
    std::unique_ptr<QDialog> dlg(factory());
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    const QStringList left = englishLeft(dlg.get());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(" | ")));
    // Hidden widgets count here, unlike in englishLeft(). The bar after each text keeps a match
    // from running across two neighbours: "无|奇校验|" holds both words, but not "无奇".
    QString all;
    for (QAbstractButton *b : dlg->findChildren<QAbstractButton *>())
        all += b->text() + QLatin1Char('|');
    for (QComboBox *c : dlg->findChildren<QComboBox *>())
        for (int i = 0; i < c->count(); ++i)
            all += c->itemText(i) + QLatin1Char('|');
    for (const QString &text : mustShow)
        QVERIFY2(all.contains(text), qPrintable(text + " in " + all));
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstDialogLayouts)
#include "tst_dialoglayouts.moc"
