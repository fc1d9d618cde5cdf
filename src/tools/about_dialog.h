// "Über": the program's name and version and what it needs to run; "OK" closes it.
#pragma once

#include <QDialog>

namespace dopplix {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* mainWindow);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace dopplix
