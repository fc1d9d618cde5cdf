// TForm4, "Über": the program's name and version and what it needs to run; "OK" closes it.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace dopplix {

class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* mainWindow);

    QLabel* Label1 = nullptr;  // "Dopplix"
    QLabel* VersionLabel = nullptr;  // "Version " and the program's version
    QLabel* Label2 = nullptr;  // "Systemvoraussetzungen:"
    QLabel* Label3 = nullptr;  // the system
    QLabel* Label4 = nullptr;  // the libraries
    QPushButton* Button1 = nullptr;

    // The two requirement lines: what this build really needs.
    static QString SystemLine();
    static QString LibraryLine();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace dopplix
