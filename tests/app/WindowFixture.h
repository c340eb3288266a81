#pragma once

#include "RecordCommands.h"

#include "DlgDevChoose.h"
#include "Widget.h"
#include "Zerlin.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <QToolBar>
#include <QVariant>

#include <functional>
#include <memory>

// Runs `act` on the first modal widget that `accepts`, as soon as it is shown (looked for
// every 10 ms while the watcher lives, so a slow machine only makes it later).
class ModalWatcher
{
public:
    ModalWatcher(std::function<bool(QWidget *)> accepts, std::function<void(QWidget *)> act)
    {
        QObject::connect(&poll, &QTimer::timeout, [this, accepts, act] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && accepts(modal)) {
                poll.stop();
                act(modal);
            }
        });
        poll.start(10);
    }

private:
    QTimer poll;
};

// Presses OK of the next connection dialog, as a user would.
inline ModalWatcher *acceptNextDialog()
{
    return new ModalWatcher([](QWidget *w) { return qobject_cast<DlgDevChoose *>(w) != nullptr; },
                            [](QWidget *w) {
                                w->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                                    ->button(QDialogButtonBox::Ok)
                                    ->click();
                            });
}

// Reads the text of the next message box and closes it; the text lands in `*text`.
inline ModalWatcher *readNextMessage(QString *text)
{
    return new ModalWatcher([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
                            [text](QWidget *w) {
                                auto *box = static_cast<QMessageBox *>(w);
                                *text = box->text();
                                box->button(QMessageBox::Ok)->click();
                            });
}

inline void writeOptions(const QString &path, const QMap<QString, QVariant> &values)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Options"));
    for (auto it = values.begin(); it != values.end(); ++it)
        settings.setValue(it.key(), it.value());
}

// The main window shown with options from a file of the test's own, its widgets by name.
struct WindowFixture
{
    explicit WindowFixture(const QString &options)
    {
        w.optionsPath = options;
        // Closing with unexported readings asks first; these windows answer Yes.
        w.recordCommands->askDiscard = [this](QWidget *, const QString &text) {
            discardQuestions << text;
            return true;
        };
        w.show();
    }
    ~WindowFixture()
    {
        w.driver->close();
        w.hide();
    }
    template<typename T>
    T *find(const char *name) const
    {
        return w.findChild<T *>(QLatin1String(name));
    }
    QString lcd() const { return find<QLineEdit>("edtLCD")->text(); }
    QAction *action(const char *name) const { return find<QAction>(name); }
    // Connect, OK in the connection dialog; true when the driver opened. The text of a
    // message box that came instead lands in `*message`.
    bool connectThroughDialog(QString *message = nullptr)
    {
        QString shown;
        std::unique_ptr<ModalWatcher> dialog(acceptNextDialog());
        std::unique_ptr<ModalWatcher> box(readNextMessage(&shown));
        action("actionConnect")->trigger();
        if (message)
            *message = shown;
        return w.driver->isOpen();
    }
    bool keysEnabled() const
    {
        return find<QFrame>("frameFooter")->isEnabled() && find<QToolBar>("tb2")->isEnabled();
    }

    Widget w;
    QStringList discardQuestions;
};
