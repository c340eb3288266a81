/*
 * Builds the options form in code and handles the small interactions inside it: closing, picking a
 * log file and editing the rows of the alarm table. The constructor creates the input widgets and
 * buttons, arranges them in layouts and finally connects them to the slots. No slot checks, stores
 * or applies a setting; what the user entered stays in the public widgets for the caller to read.
 * The alarm slots share the table and knownSets, which supplies a name for each new row.
 */
#include "OptionDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <limits>

// Each widget gets the dialog as parent at creation, so Qt deletes it with the dialog; the public
// pointers must not be used after that.
OptionDialog::OptionDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Options"));

    cbLanguage = new QComboBox(this);
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    // Language names are shown in their own language, never translated.
    cbLanguage->addItem(QStringLiteral("English"), QStringLiteral("EN"));
    // The item data, not the visible text, identifies a language: with this entry chosen,
    // currentData() gives "CN".
    cbLanguage->addItem(QStringLiteral("\u4e2d\u6587"), QStringLiteral("CN"));

    sbSamplePoints = new QSpinBox(this);
    sbSamplePoints->setObjectName(QStringLiteral("sbSamplePoints"));
    // A spin box clamps to its range, 0 to 99 by default, so without this a stored count of 5000
    // would turn into 99. The lower bound turns 0 into 1.
    sbSamplePoints->setRange(1, std::numeric_limits<int>::max());

    sbSampleRate = new QSpinBox(this);
    sbSampleRate->setObjectName(QStringLiteral("sbSampleRate"));
    sbSampleRate->setRange(0, std::numeric_limits<int>::max());
    // The suffix is display only: with "250ms" shown, value() is 250.
    sbSampleRate->setSuffix(QStringLiteral("ms"));

    cbSkipRepeat = new QCheckBox(this);
    cbSkipRepeat->setObjectName(QStringLiteral("cbSkipRepeat"));

    infinite = new QCheckBox(tr("Infinite"), this);
    infinite->setObjectName(QStringLiteral("infinite"));

    cbReconnect = new QCheckBox(this);
    cbReconnect->setObjectName(QStringLiteral("cbReconnect"));
    cbLogReadings = new QCheckBox(this);
    cbLogReadings->setObjectName(QStringLiteral("cbLogReadings"));
    edtLogFile = new QLineEdit(this);
    edtLogFile->setObjectName(QStringLiteral("edtLogFile"));
    edtLogFile->setPlaceholderText(tr("CSV file"));
    btnLogFile = new QPushButton(tr("Browse..."), this);
    btnLogFile->setObjectName(QStringLiteral("btnLogFile"));
    cbOneSetPerFunction = new QCheckBox(this);
    cbOneSetPerFunction->setObjectName(QStringLiteral("cbOneSetPerFunction"));

    // Column order is fixed as name, lower limit, upper limit; addAlarm() addresses the cells by
    // these indexes.
    tblAlarms = new QTableWidget(0, 3, this);
    tblAlarms->setObjectName(QStringLiteral("tblAlarms"));
    tblAlarms->setHorizontalHeaderLabels({tr("Data set"), tr("Lower limit"), tr("Upper limit")});
    tblAlarms->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tblAlarms->verticalHeader()->hide();
    tblAlarms->setMinimumHeight(110);
    btnAddAlarm = new QPushButton(tr("Add"), this);
    btnAddAlarm->setObjectName(QStringLiteral("btnAddAlarm"));
    btnRemoveAlarm = new QPushButton(tr("Remove"), this);
    btnRemoveAlarm->setObjectName(QStringLiteral("btnRemoveAlarm"));
    cbAlarmBeep = new QCheckBox(tr("Beep on alarm"), this);
    cbAlarmBeep->setObjectName(QStringLiteral("cbAlarmBeep"));

    btnOk = new QPushButton(tr("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *grid = new QGridLayout;
    // Captions for the grid rows. Check boxes created without a text, such as cbSkipRepeat, are
    // explained only by the caption beside them.
    const auto label = [this](const QString &text) {
        auto *l = new QLabel(text, this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    grid->addWidget(label(tr("Language")), 0, 0);
    grid->addWidget(cbLanguage, 0, 1);
    grid->addWidget(label(tr("Sample points")), 1, 0);
    grid->addWidget(sbSamplePoints, 1, 1);
    grid->addWidget(infinite, 1, 2);
    grid->addWidget(label(tr("Sample rate")), 2, 0);
    grid->addWidget(sbSampleRate, 2, 1);
    grid->addWidget(label(tr("Skip repeat reading")), 3, 0);
    grid->addWidget(cbSkipRepeat, 3, 1);
    grid->addWidget(label(tr("Reconnect automatically")), 4, 0);
    grid->addWidget(cbReconnect, 4, 1);
    grid->addWidget(label(tr("Log every reading to a file")), 5, 0);
    grid->addWidget(cbLogReadings, 5, 1);
    grid->addWidget(label(tr("Log file")), 6, 0);
    grid->addWidget(edtLogFile, 6, 1);
    grid->addWidget(btnLogFile, 6, 2);
    grid->addWidget(label(tr("One data set per function")), 7, 0);
    grid->addWidget(cbOneSetPerFunction, 7, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *alarms = new QGroupBox(tr("Limit alarms"), this);
    alarms->setObjectName(QStringLiteral("gbAlarms"));
    // Adding widgets to this box's layouts moves them from the dialog to the group box as their
    // parent.
    auto *alarmBox = new QVBoxLayout(alarms);
    alarmBox->addWidget(tblAlarms);
    auto *alarmButtons = new QHBoxLayout;
    alarmButtons->addWidget(btnAddAlarm);
    alarmButtons->addWidget(btnRemoveAlarm);
    alarmButtons->addStretch();
    alarmButtons->addWidget(cbAlarmBeep);
    alarmBox->addLayout(alarmButtons);

    auto *box = new QVBoxLayout(this);
    box->addLayout(grid);
    box->addWidget(alarms);
    box->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &OptionDialog::slotBtnClicked);
    connect(btnCancel, &QPushButton::clicked, this, &OptionDialog::slotBtnClicked);
    connect(infinite, &QCheckBox::toggled, this, &OptionDialog::on_infinite_toggled);
    connect(btnLogFile, &QPushButton::clicked, this, &OptionDialog::chooseLogFile);
    connect(btnAddAlarm, &QPushButton::clicked, this, &OptionDialog::addAlarm);
    connect(btnRemoveAlarm, &QPushButton::clicked, this, &OptionDialog::removeAlarm);
}

void OptionDialog::slotBtnClicked()
{
    // Both buttons arrive here, so the sender decides. A call with any other sender, or none,
    // rejects the dialog.
    if (sender() == btnOk)
        accept();
    else
        reject();
}

void OptionDialog::on_infinite_toggled(bool checked)
{
    // The count is disabled, not cleared, so unticking brings the earlier number back. A
    // setChecked() from code gets here too when it changes the state.
    sbSamplePoints->setEnabled(!checked);
}

void OptionDialog::chooseLogFile()
{
    // The log is appended to, never replaced: an existing file is no reason to warn.
    const QString file = QFileDialog::getSaveFileName(this, tr("Log file"), edtLogFile->text(),
                                                      tr("CSV file (*.csv);;All files (*)"),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    // A cancelled file dialog returns an empty name; the path already entered is then kept.
    if (!file.isEmpty())
        edtLogFile->setText(file);
}

void OptionDialog::addAlarm()
{
    // Proposes the first known set without a row: with knownSets A, B, C and a row for A, the new
    // row gets B. Cells without an item are skipped.
    QStringList used;
    for (int r = 0; r < tblAlarms->rowCount(); ++r)
        if (const QTableWidgetItem *item = tblAlarms->item(r, 0))
            used << item->text();
    QString name;
    for (const QString &set : qAsConst(knownSets)) {
        if (!used.contains(set)) {
            name = set;
            break;
        }
    }
    const int row = tblAlarms->rowCount();
    tblAlarms->insertRow(row);
    // The table takes ownership of the items. The two limit cells get empty items too, so item()
    // is not null for them.
    tblAlarms->setItem(row, 0, new QTableWidgetItem(name));
    tblAlarms->setItem(row, 1, new QTableWidgetItem);
    tblAlarms->setItem(row, 2, new QTableWidgetItem);
    // With a name filled in, the cursor goes to the lower limit; when every known set is used, or
    // none is known, it goes to the name cell instead.
    tblAlarms->setCurrentCell(row, name.isEmpty() ? 0 : 1);
}

void OptionDialog::removeAlarm()
{
    // currentRow() is -1 when no cell is current, and nothing is removed then. A removed row's set
    // can be proposed by addAlarm() again.
    const int row = tblAlarms->currentRow();
    if (row >= 0)
        tblAlarms->removeRow(row);
}
