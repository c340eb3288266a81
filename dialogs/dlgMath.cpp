/*
 * Operates the meter's math functions from tab pages and shows their settings and results. A
 * switch or edited value goes out through the driver, followed by queries, and the page stays
 * disabled until an answer slot enables it. Two flags tell user actions from program actions:
 * stateKnown holds back the statistics, limit, dB and dBm switches until an answer has come, and
 * showingAnswer marks switch moves caused by answers. Separately, a timer asks for statistics or
 * limit failures while their page shows and their switch is on. The dB and dBm pages share one
 * scale function and state, so one slot sets both.
 */
#include "dlgMath.h"
#include "ui_dlgMath.h"

#include "FunInfo.h"
#include "Zerlin.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QPushButton>

#include <cmath>

namespace {

// Sets a switch from an answer without it counting as the user's choice.
class AnswerScope
{
public:
    // Remembers the flag's previous value, so a nested scope hands back true to the outer one
    // instead of clearing it early.
    explicit AnswerScope(bool &flag)
        : flag(flag)
        , old(flag)
    {
        flag = true;
    }
    ~AnswerScope() { flag = old; }

private:
    bool &flag;
    bool old;
};

} // namespace

dlgMath::dlgMath(Zerlin *dmm, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::dlgMath)
    , dmm(dmm)
    , resultsTimer(new QTimer(this))
{
    // setupUi() also connects the slots named on_object_signal by matching object names in the
    // form. Renaming a slot or a widget alone silently breaks that connection.
    ui->setupUi(this);
    // The dBm reference resistance is in ohms.
    ui->label_4->setText(ohmSymbol());
    ui->label_9->setText(ohmSymbol());
    stateKnown = false;
    // The page has no content; it keeps its place so that the dBm page keeps its index.
    ui->tabWidget->setTabVisible(4, false);
    // Closing is always possible, also while the meter has not answered and the pages are
    // disabled: whatever was sent stays sent, and answers still reach the driver.
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Return ends a value edit; it must not close the dialog as well.
    ui->buttonBox->button(QDialogButtonBox::Close)->setAutoDefault(false);

    setupForFunction();

    // The answers are connected before the first queries go out at the end of the constructor, so
    // the dialog is already listening when one arrives.
    connect(dmm, &Zerlin::statisticsStateUpdate, this, &dlgMath::slotStatisticsState);
    connect(dmm, &Zerlin::limitStateUpdate, this, &dlgMath::slotLimitState);
    connect(dmm, &Zerlin::limitLowerUpdate, this, &dlgMath::slotLimitLower);
    connect(dmm, &Zerlin::limitUpperUpdate, this, &dlgMath::slotLimitUpper);
    connect(dmm, &Zerlin::scaleStateUpdate, this, &dlgMath::slotScaleStateUpdate);
    connect(dmm, &Zerlin::dBValueUpdate, this, &dlgMath::slotDBValueUpdate);
    connect(dmm, &Zerlin::dBmValueUpdate, this, &dlgMath::slotDBmValueUpdate);
    connect(dmm, &Zerlin::relStateUpdate, this, &dlgMath::slotRelStateUpdate);
    connect(dmm, &Zerlin::relDataUpdate, this, &dlgMath::slotRelDataUpdate);
    connect(dmm, &Zerlin::statisticsValuesUpdate, this, &dlgMath::showStatistics);
    connect(dmm, &Zerlin::limitFailuresUpdate, this, &dlgMath::showLimitFailures);
    resultsTimer->setObjectName(QStringLiteral("resultsTimer"));
    resultsTimer->setInterval(resultsIntervalMs);
    connect(resultsTimer, &QTimer::timeout, this, &dlgMath::refreshResults);
    resultsTimer->start();

    // The page shown at the start needs no page change to appear, so its handler is called
    // directly to send the first queries.
    const int page = ui->tabWidget->currentIndex();
    enablePage(page, false);
    on_tabWidget_currentChanged(page);

    ui->lblRelUnit->setText(unitSymbol(dmm->currentFunction(), dmm->tempUnit()));
}

dlgMath::~dlgMath()
{
    delete ui;
}

// Empty while no function is known. setupForFunction() then disables the dB and dBm pages and
// leaves the limit edits' prefix range alone.
QString dlgMath::functionName() const
{
    const FunInfo *fi = dmm->currentFunction();
    return fi ? fi->scpiName : QString();
}

void dlgMath::setupForFunction()
{
    QTabWidget *tabs = ui->tabWidget;
    tabs->setTabText(0, tr("Statistics"));
    tabs->setTabText(1, tr("Limit"));
    tabs->setTabText(2, tr("dB"));
    tabs->setTabText(3, tr("Relative"));
    tabs->setTabText(4, QString());
    tabs->setTabText(5, tr("dBm"));

    // Pages the current function has no use for cannot be chosen at all.
    const QString name = functionName();
    tabs->setTabEnabled(4, false);
    // Only voltage keeps the dB and dBm pages. With RES the pages 0, 1 and 3 remain; with DIOD
    // only 0 and 1.
    if (name != QLatin1String("VOLT")) {
        tabs->setTabEnabled(2, false);
        tabs->setTabEnabled(5, false);
        if (name == QLatin1String("CONT") || name == QLatin1String("DIOD")) {
            tabs->setTabEnabled(3, false);
            tabs->setTabEnabled(4, false);
        }
    }

    const FunInfo *fi = dmm->currentFunction();
    // Period limits keep the capital S the meter's manual uses.
    const QString limitUnit = isFunction(fi, QLatin1String("PER"))
                                  ? QStringLiteral("S")
                                  : unitSymbol(fi, dmm->tempUnit());
    // Prefixes accepted by the limit edits. For CAP, typing 10u gives 1e-5, while 1k lies outside
    // p to m and is refused.
    QString minUnit;
    QString maxUnit;
    if (name == QLatin1String("VOLT")) {
        minUnit = QStringLiteral("u");
        maxUnit = QStringLiteral("k");
    } else if (name == QLatin1String("CURR")) {
        minUnit = QStringLiteral("n");
        maxUnit = QStringLiteral(" ");
    } else if (name == QLatin1String("RES") || name == QLatin1String("FRES")) {
        minUnit = QStringLiteral("m");
        maxUnit = QStringLiteral("M");
    } else if (name == QLatin1String("CAP")) {
        minUnit = QStringLiteral("p");
        maxUnit = QStringLiteral("m");
    } else if (name == QLatin1String("TEMP") || name == QLatin1String("TC")) {
        minUnit = QStringLiteral("u");
        maxUnit = QStringLiteral("k");
    } else if (name == QLatin1String("CONT")) {
        minUnit = QStringLiteral("m");
        maxUnit = QStringLiteral(" ");
    } else if (name == QLatin1String("DIOD")) {
        minUnit = QStringLiteral("u");
        maxUnit = QStringLiteral("k");
    } else if (name == QLatin1String("FREQ")) {
        minUnit = QStringLiteral("u");
        maxUnit = QStringLiteral("M");
    } else if (name == QLatin1String("PER")) {
        minUnit = QStringLiteral("n");
        maxUnit = QStringLiteral("k");
    }
    ui->lblLimitUpper->setText(limitUnit);
    ui->lblLimitLower->setText(limitUnit);
    // The local variable hides the member of the same name, hence this->. resultUnit() later reads
    // the member.
    this->limitUnit = limitUnit;
    for (DoubleEdit *edit : {ui->sbLimitUpper, ui->sbLimitLower}) {
        if (minUnit.isEmpty())
            continue; // no function known yet: the edits keep their full prefix range
        // Widen first so that the two bounds never cross on the way.
        edit->setMinUnit(QStringLiteral("p"));
        edit->setMaxUnit(maxUnit);
        edit->setMinUnit(minUnit);
    }

    // The reference resistance takes no prefix or k: 1.2k is read as 1200, while 1.2M is refused.
    // Both edits show the same reference and so get the same range.
    ui->sbdBmValue->setMinUnit(QStringLiteral(" "));
    ui->sbdBmValue->setMaxUnit(QStringLiteral("k"));
    ui->sbdBmValue_2->setMinUnit(QStringLiteral(" "));
    ui->sbdBmValue_2->setMaxUnit(QStringLiteral("k"));
    ui->sbdBValue->setMinUnit(QStringLiteral("m"));
    ui->sbdBValue->setMaxUnit(QStringLiteral(" "));
}

QGroupBox *dlgMath::groupOf(int k) const
{
    // The numbers are tab indexes. Page 4 has no group, and callers must expect null for it.
    switch (k) {
    case 0:
        return ui->gb1;
    case 1:
        return ui->gb2;
    case 2:
        return ui->gb3;
    case 3:
        return ui->gb4;
    case 5:
        return ui->gb6;
    default:
        return nullptr;
    }
}

void dlgMath::enablePage(int k, bool on)
{
    // Disabling the whole tab widget also locks the tab bar, so the user cannot change pages while
    // an answer is due. The Close button is not affected.
    ui->tabWidget->setEnabled(on);
    if (QGroupBox *gb = groupOf(k))
        gb->setEnabled(on);
}

QString dlgMath::resultText(double v, const QString &unit)
{
    // Overload is tested first and shown without a unit: -9.9e37 gives "-OL".
    if (std::fabs(v) >= 9.9e37)
        return QLatin1String(v < 0 ? "-OL" : "OL");
    // Six significant digits, as the meter shows them; levels in dB take no prefix.
    const double rounded = QString::number(v, 'g', 6).toDouble();
    // The prefix test covers both dB and dBm: 12.3456789 with "dBm" becomes "12.3457dBm".
    if (unit.startsWith(QLatin1String("dB")))
        return QString::number(rounded, 'g', 6) + unit;
    // The range runs from p to M. A trailing u is replaced by the micro sign for display only.
    QString text = DoubleEdit::format(rounded, -12, 6);
    if (text.endsWith(QLatin1Char('u')))
        text.back() = QChar(0x00b5);
    return text + unit;
}

QString dlgMath::resultUnit() const
{
    // Scaling counts only for voltage. Any scale function other than DB is shown as dBm; without
    // scaling the unit found by setupForFunction() applies.
    if (functionName() == QLatin1String("VOLT") && dmm->scaleState())
        return dmm->scaleFunction().compare(QLatin1String("DB"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral("dB")
                   : QStringLiteral("dBm");
    return limitUnit;
}

void dlgMath::refreshResults()
{
    const QStringList queued = dmm->queuedCommands();
    auto waiting = [&queued](const char *prefix) {
        for (const QString &c : queued)
            if (c.startsWith(QLatin1String(prefix)))
                return true;
        return false;
    };
    // A meter that does not answer must not collect a query a second.
    const int page = ui->tabWidget->currentIndex();
    // On the statistics page any queued CALC:AVER: command holds the query back, not just an
    // earlier value query; on the limit page only the failure query itself does.
    if (page == 0 && ui->rbStatisticsStateOn->isChecked() && !waiting("CALC:AVER:"))
        dmm->queryStatisticsValues();
    else if (page == 1 && ui->rbLimitOn->isChecked() && !waiting("CALC:LIM:FAIL?"))
        dmm->queryLimitFailures();
}

void dlgMath::showStatistics()
{
    const MeterStatistics &st = dmm->statisticsValues();
    const QString unit = resultUnit();
    ui->lblStatCount->setText(QString::number(st.count));
    // With nothing counted the meter's other values mean nothing.
    const bool any = st.count > 0;
    // With a count of 1 the average, minimum and maximum are shown but the deviation stays blank,
    // as one reading has no spread.
    ui->lblStatAverage->setText(any ? resultText(st.average, unit) : QString());
    ui->lblStatMinimum->setText(any ? resultText(st.minimum, unit) : QString());
    ui->lblStatMaximum->setText(any ? resultText(st.maximum, unit) : QString());
    ui->lblStatDeviation->setText(st.count > 1 ? resultText(st.deviation, unit) : QString());
}

void dlgMath::showLimitFailures(int count)
{
    ui->lblLimitFailures->setText(QString::number(count));
}

// ---------------------------------------------------------------------------------------
// Page change and commands

void dlgMath::on_tabWidget_currentChanged(int index)
{
    // What was known belonged to the page just left, so the switches must wait for a new answer
    // before they may send.
    stateKnown = false;
    enablePage(index, false);
    switch (index) {
    case 0:
        dmm->queryStatisticsState();
        break;
    case 1:
        dmm->queryLimitLower();
        dmm->queryLimitUpper();
        dmm->queryLimitState();
        break;
    case 2:
        dmm->queryDbRef();
        dmm->queryDbmRef();
        // The function is asked for before the state, because slotScaleStateUpdate() reads it from
        // the driver to decide which switch to move.
        dmm->queryScaleFunction();
        break;
    case 3:
        dmm->queryRelState();
        dmm->queryRelData();
        break;
    case 5:
        dmm->queryDbmRef();
        dmm->queryScaleFunction();
        break;
    default:
        break;
    }
    // Needed on every page: slotScaleStateUpdate() enables whichever page is current and sets
    // stateKnown. On the statistics page the scale state also decides the unit of the results.
    dmm->queryScaleState();
}

void dlgMath::on_btnStatisticsStateClear_clicked()
{
    dmm->clearStatistics();
    // Asked for at once, since the timer renews the values only while statistics are switched on.
    dmm->queryStatisticsValues();
}

void dlgMath::on_btnLimitClear_clicked()
{
    dmm->clearLimits();
    dmm->queryLimitFailures();
}

void dlgMath::statisticsSwitch(bool on)
{
    // Send, lock, read back: the answer to the state query reaches slotStatisticsState(), which
    // enables the page and shows what the meter really does.
    dmm->setStatisticsState(on);
    enablePage(0, false);
    dmm->queryStatisticsState();
    dmm->queryScaleState();
}

void dlgMath::on_rbStatisticsStateOn_toggled(bool checked)
{
    // A click toggles both buttons of the pair, but only the one that becomes checked acts:
    // choosing On sends one command, and the Off button's toggled(false) is ignored.
    if (checked && stateKnown && !showingAnswer)
        statisticsSwitch(true);
}

void dlgMath::on_rbStatisticsStateOff_toggled(bool checked)
{
    if (checked && stateKnown && !showingAnswer)
        statisticsSwitch(false);
}

void dlgMath::limitSwitch(bool on)
{
    dmm->setLimitState(on);
    enablePage(1, false);
    dmm->queryLimitState();
    dmm->queryScaleState();
}

void dlgMath::on_rbLimitOn_toggled(bool checked)
{
    if (checked && stateKnown && !showingAnswer)
        limitSwitch(true);
}

void dlgMath::on_rbLimitOff_toggled(bool checked)
{
    if (checked && stateKnown && !showingAnswer)
        limitSwitch(false);
}

// Switching off names the function too: dBm off sends DBM and then the state. The page number only
// selects which group is disabled.
void dlgMath::scaleSwitch(const QString &function, bool on, int page)
{
    // The function goes first: switching the state on applies the function in force.
    dmm->setScaleFunction(function);
    dmm->setScaleState(on);
    enablePage(page, false);
    dmm->queryScaleFunction();
    // Until the scale answer arrives, further moves of the dB and dBm switches send nothing.
    stateKnown = false;
    dmm->queryScaleState();
}

void dlgMath::on_rbdBOn_toggled(bool checked)
{
    if (checked && stateKnown && !showingAnswer)
        scaleSwitch(QStringLiteral("DB"), true, 2);
}

void dlgMath::on_rbdBOff_toggled(bool checked)
{
    if (checked && stateKnown && !showingAnswer)
        scaleSwitch(QStringLiteral("DB"), false, 2);
}

void dlgMath::on_rbdBmOn_toggled(bool checked)
{
    if (checked && stateKnown && !showingAnswer)
        scaleSwitch(QStringLiteral("DBM"), true, 5);
}

void dlgMath::on_rbdBmOff_toggled(bool checked)
{
    if (checked && stateKnown && !showingAnswer)
        scaleSwitch(QStringLiteral("DBM"), false, 5);
}

void dlgMath::relSwitch(bool on)
{
    dmm->setRelState(on);
    enablePage(3, false);
    dmm->queryRelState();
    dmm->queryScaleState();
}

void dlgMath::on_rbRelOn_toggled(bool checked)
{
    // This pair does not look at stateKnown; showingAnswer alone keeps the meter's answers from
    // being sent back.
    if (checked && !showingAnswer)
        relSwitch(true);
}

void dlgMath::on_rbRelOff_toggled(bool checked)
{
    if (checked && !showingAnswer)
        relSwitch(false);
}

void dlgMath::on_sbLimitLower_valueChanged(double v)
{
    qDebug() << "on_sbLimitLower_valueChanged" << 1;
    if (v == dmm->limitLower())
        return;
    qDebug() << "on_sbLimitLower_valueChanged" << 2;
    dmm->setLimitLower(v);
    dmm->queryLimitLower();
    // This query is what unlocks the page: slotLimitLower() only shows the value, while
    // slotLimitState() enables the page again.
    dmm->queryLimitState();
    enablePage(1, false);
}

void dlgMath::on_sbLimitUpper_valueChanged(double v)
{
    if (v == dmm->limitUpper())
        return;
    dmm->setLimitUpper(v);
    dmm->queryLimitUpper();
    dmm->queryLimitState();
    enablePage(1, false);
}

void dlgMath::on_sbdBValue_valueChanged(double v)
{
    if (v == dmm->dbRef())
        return;
    dmm->setDbRef(v);
    dmm->queryDbRef();
    // slotDBValueUpdate() leaves the page disabled, so the scale state is asked for to have it
    // enabled.
    dmm->queryScaleState();
    enablePage(2, false);
}

void dlgMath::dbmRefEdited(double v, int page)
{
    // The edits on the dB and dBm pages change the same reference; a value the driver already
    // holds sends nothing and locks nothing.
    if (v == dmm->dbmRef())
        return;
    dmm->setDbmRef(v);
    dmm->queryDbmRef();
    dmm->queryScaleState();
    enablePage(page, false);
}

void dlgMath::on_sbdBmValue_valueChanged(double v)
{
    dbmRefEdited(v, 2);
}

void dlgMath::on_sbdBmValue_2_valueChanged(double v)
{
    dbmRefEdited(v, 5);
}

void dlgMath::on_sbRelData_valueChanged(double v)
{
    if (v == dmm->relData())
        return;
    dmm->setRelData(v);
    // No state query is needed here, because slotRelDataUpdate() enables the page itself.
    dmm->queryRelData();
    enablePage(3, false);
}

// ---------------------------------------------------------------------------------------
// Answers from the meter

void dlgMath::slotStatisticsState(bool b)
{
    {
        // setChecked() runs the toggled handlers before it returns, so the flag has to cover just
        // this block; afterwards user clicks count again.
        AnswerScope scope(showingAnswer);
        (b ? ui->rbStatisticsStateOn : ui->rbStatisticsStateOff)->setChecked(true);
    }
    enablePage(0, true);
    // An answer that comes while another page shows says nothing about that page, so it does not
    // release its switches.
    if (!stateKnown && ui->tabWidget->currentIndex() == 0)
        stateKnown = true;
    // The values are asked for with the next renewal, not here: an answer sends nothing.
    for (QLabel *value : {ui->lblStatCount, ui->lblStatAverage, ui->lblStatMinimum,
                          ui->lblStatMaximum, ui->lblStatDeviation})
        value->setEnabled(b);
}

void dlgMath::slotLimitState(bool b)
{
    {
        AnswerScope scope(showingAnswer);
        (b ? ui->rbLimitOn : ui->rbLimitOff)->setChecked(true);
    }
    enablePage(1, true);
    if (!stateKnown)
        stateKnown = true;
    // With the limit test off the last count stays readable but greyed.
    ui->lblLimitFailures->setEnabled(b);
}

void dlgMath::slotLimitLower(double v)
{
    qDebug() << "slotLimitLower";
    // setValue() emits no valueChanged, so showing the answer does not send the limit back.
    ui->sbLimitLower->setValue(v);
}

void dlgMath::slotLimitUpper(double v)
{
    qDebug() << "slotLimitUpper";
    ui->sbLimitUpper->setValue(v);
}

void dlgMath::slotScaleStateUpdate(bool b)
{
    // Upper case makes the comparisons below independent of how the driver spells the function.
    const QString function = dmm->scaleFunction().toUpper();
    {
        AnswerScope scope(showingAnswer);
        // At most one scaling is on: DBM checks dBm On and dB Off. When the state is on with some
        // other function, the switches stay as they were.
        if (!b) {
            ui->rbdBOff->setChecked(true);
            ui->rbdBmOff->setChecked(true);
        } else if (function == QLatin1String("DB")) {
            ui->rbdBOn->setChecked(true);
            ui->rbdBmOff->setChecked(true);
        } else if (function == QLatin1String("DBM")) {
            ui->rbdBmOn->setChecked(true);
            ui->rbdBOff->setChecked(true);
        }
    }
    // The scale state is queried from every page, so the current page is enabled rather than a
    // fixed one.
    enablePage(ui->tabWidget->currentIndex(), true);
    if (!stateKnown)
        stateKnown = true;
}

void dlgMath::slotDBValueUpdate(double v)
{
    ui->sbdBValue->setValue(v);
}

void dlgMath::slotDBmValueUpdate(double v)
{
    // Both edits follow the one reference, so a change made on either page also shows on the
    // other.
    ui->sbdBmValue->setValue(v);
    ui->sbdBmValue_2->setValue(v);
}

void dlgMath::slotRelStateUpdate(bool b)
{
    {
        AnswerScope scope(showingAnswer);
        ui->rbRelOn->setChecked(b);
        ui->rbRelOff->setChecked(!b);
    }
    enablePage(3, true);
}

void dlgMath::slotRelDataUpdate(double v)
{
    ui->sbRelData->setValue(v);
    // Either relative answer, state or value, is enough to enable the page.
    enablePage(3, true);
}
