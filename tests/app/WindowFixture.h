#pragma once

#include "Widget.h"
#include "Zerlin.h"

#include <QAction>
#include <QFrame>
#include <QLineEdit>
#include <QString>
#include <QToolBar>

// The main window shown with options from a file of the test's own, its widgets by name.
struct WindowFixture
{
    explicit WindowFixture(const QString &options)
    {
        w.optionsPath = options;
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
    bool keysEnabled() const
    {
        return find<QFrame>("frameFooter")->isEnabled() && find<QToolBar>("tb2")->isEnabled();
    }

    Widget w;
};
