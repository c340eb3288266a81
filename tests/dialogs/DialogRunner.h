#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

// Runs `dlg.exec()` for real and, once the dialog is the active modal widget, lets `act`
// work on it as a user would (it must end the dialog). Answers exec()'s result, or -1
// when the dialog never became the active modal widget.
inline int runModal(QDialog &dlg, const std::function<void(QDialog *)> &act)
{
    QTimer::singleShot(0, &dlg, [&dlg, act] {
        auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (modal != &dlg) {
            dlg.done(-1);
            return;
        }
        act(modal);
    });
    return dlg.exec();
}

// Presses a button of the dialog's "buttonBox".
inline void pressBox(QDialog *dlg, QDialogButtonBox::StandardButton which)
{
    auto *box = dlg->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    if (box && box->button(which))
        box->button(which)->click();
    else
        dlg->done(-2);
}
