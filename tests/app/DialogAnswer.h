#pragma once

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QString>
#include <QTimer>

#include <functional>

// Answering the modal dialogs of the soft keys and the Function command as a user would.
namespace DialogAnswer {

// The dialog as the user finds it: its class, its choices with the checked one starred,
// and the values of its fields.
inline QString describe(QDialog *dlg)
{
    QStringList items;
    for (QRadioButton *rb : dlg->findChildren<QRadioButton *>())
        items << (rb->isChecked() ? "*" : "") + rb->text();
    QString text = QStringLiteral("%1 [%2]").arg(dlg->metaObject()->className(),
                                                 items.join(QLatin1Char('|')));
    if (auto *sb = dlg->findChild<QSpinBox *>(QStringLiteral("sbValue")))
        text += QStringLiteral(" value=%1").arg(sb->value());
    if (auto *r1 = dlg->findChild<QDoubleSpinBox *>(QStringLiteral("sbR0_1"))) {
        text += QStringLiteral(" R0_1=%1 R0_2=%2 type=%3 ref=%4 offset=%5")
                    .arg(r1->value())
                    .arg(dlg->findChild<QDoubleSpinBox *>(QStringLiteral("sbR0_2"))->value())
                    .arg(dlg->findChild<QComboBox *>(QStringLiteral("cbTCType"))->currentText())
                    .arg(dlg->findChild<QComboBox *>(QStringLiteral("cbTCRef"))->currentIndex())
                    .arg(dlg->findChild<QDoubleSpinBox *>(QStringLiteral("sbOffset"))->value());
    }
    return text;
}

// Works the dialog as a user would, step by step: "pick:<choice>" clicks a choice,
// "set:<field>=<value>" fills a field, "ok" or "cancel" ends it.
inline void operate(QDialog *dlg, const QString &script)
{
    for (const QString &step : script.split(QLatin1Char(';'))) {
        if (step.startsWith(QLatin1String("pick:"))) {
            const QString choice = step.mid(5);
            bool found = false;
            for (QRadioButton *rb : dlg->findChildren<QRadioButton *>()) {
                if (rb->text() == choice) {
                    rb->click();
                    found = true;
                }
            }
            if (!found)
                qWarning() << "no choice" << choice;
        } else if (step.startsWith(QLatin1String("set:"))) {
            const QString field = step.mid(4).section(QLatin1Char('='), 0, 0);
            const QString value = step.section(QLatin1Char('='), 1);
            if (auto *sb = dlg->findChild<QSpinBox *>(field))
                sb->setValue(value.toInt());
            else if (auto *db = dlg->findChild<QDoubleSpinBox *>(field))
                db->setValue(value.toDouble());
            else if (auto *cb = dlg->findChild<QComboBox *>(field))
                cb->setCurrentIndex(cb->findText(value) >= 0 ? cb->findText(value) : value.toInt());
        } else {
            auto *box = dlg->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            box->button(step == QLatin1String("ok") ? QDialogButtonBox::Ok
                                                    : QDialogButtonBox::Cancel)
                ->click();
        }
    }
}

// Runs `press` and answers the modal dialog it opens with `script`; the dialog's
// description, or empty when none opened.
inline QString answerDialog(const std::function<void()> &press, const QString &script)
{
    QString seen;
    {
        QObject context;
        QTimer::singleShot(0, &context, [&] {
            auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            seen = describe(dlg);
            operate(dlg, script);
        });
        press();
    }
    return seen;
}

} // namespace DialogAnswer
