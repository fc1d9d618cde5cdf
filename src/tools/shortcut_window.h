// The window "Link-Manager": puts the program's launcher entry on the desktop and into the
// applications menu, or takes it away again.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;

namespace dopplix {

// Where the entries go. An empty text is a folder that could not be resolved: its box opens
// unchecked and nothing is done there.
struct ShortcutFolders {
    std::string desktop;
    std::string startMenu;
    std::string executable;
    // The desktop folder, the applications folder and the running program, as the desktop names them.
    static ShortcutFolders current();
};

class ShortcutWindow : public QDialog {
    Q_OBJECT
public:
    explicit ShortcutWindow(QWidget* parent = nullptr, ShortcutFolders folders = ShortcutFolders::current());

private slots:
    // Makes or removes each entry as its box says, then closes.
    void onApplyClicked();

private:
    QCheckBox* startMenuBox_ = nullptr;  // "StartMenü"
    QCheckBox* desktopBox_ = nullptr;    // "Desktop"
    ShortcutFolders folders_;
};

}  // namespace dopplix
