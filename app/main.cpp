#include "Startup.h"
#include "Widget.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char *argv[])
{
    Startup::quietDebugOutput();
    QApplication app(argc, argv);

    const QString language = Startup::readLanguage(Startup::optionsFilePath());
    QTranslator translator;
    Startup::applyLanguage(app, translator, language);

    // The window goes before the translator and the application; its destructor
    // closes the meter connection.
    auto *window = new Widget;
    window->show();
    const int code = app.exec();
    delete window;
    return code;
}
