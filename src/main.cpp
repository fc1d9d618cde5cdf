// Dopplix, the desktop program: German Qt texts, the main window with the tools' windows, the
// event loop. It stands above every layer and puts them together. The command line is not read
// (the desktop entry passes "-parameter", which means nothing).
#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/main_window.h"
#include "engine/file_access.h"
#include "platform/list_box.h"
#include "tools/tool_window_factory.h"

int main(int argc, char** argv) {
    // A desktop session's usual 1024 would leave the window nothing beside a comparison's open
    // files; programs started from the window inherit the raised limit, so it stays moderate.
    dopplix::RaiseOpenFileLimit(16384);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dopplix"));
    dopplix::UseFullHeightListRows();
    // The PNGs are built in, so a copy run from its build folder has its icon too; the desktop
    // file name lets Wayland compositors match the window to the installed entry.
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/dopplix-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral("dopplix"));
    // Standard buttons read "Ja", "Nein", "Abbrechen" whatever the desktop's language.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    dopplix::ToolWindowFactory tools;
    dopplix::MainWindow window(tools);
    window.show();
    return QApplication::exec();
}
