// Dopplix, the desktop program: German Qt texts, the main window, the event loop. The command
// line is not read (the desktop entry passes "-parameter", which means nothing).
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dopplix"));
    // Standard buttons read "Ja", "Nein", "Abbrechen" whatever the desktop's language.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    dopplix::TForm1 window;
    window.show();
    return QApplication::exec();
}
