// The window TForm6 "Link-Manager": puts the program's launcher entry on the desktop and into the
// applications menu, or takes it away again.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace dopplix {

// Where the entries go. An empty text is a folder that could not be resolved: its box opens
// unchecked and nothing is done there.
struct ShortcutFolders {
    std::string desktop;
    std::string startMenu;
    std::string executable;
    // The desktop folder, the applications folder and the running program, as the desktop names them.
    static ShortcutFolders Current();
};

class TForm6 : public QDialog {
    Q_OBJECT
public:
    explicit TForm6(QWidget* parent = nullptr, ShortcutFolders folders = ShortcutFolders::Current());

    void BitBtn1Click();  // apply and close

    QFrame* GroupBox1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;  // "StartMenü"
    QCheckBox* CheckBox2 = nullptr;  // "Desktop"
    QLabel* Panel1 = nullptr;
    QPushButton* BitBtn1 = nullptr;

private:
    ShortcutFolders folders_;
};

}  // namespace dopplix
