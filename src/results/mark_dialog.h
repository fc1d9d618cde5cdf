// The "Liste" dialog TForm8: marks the last or the first duplicates of every block.
#pragma once

#include <QDialog>
#include <functional>

#include "results/mark_first_last.h"

class QLabel;
class QRadioButton;
class QPushButton;

namespace dopplix {

class TForm8 : public QDialog {
    Q_OBJECT
public:
    // `mark` does the marking on the result list (the dialog knows nothing of the main window).
    explicit TForm8(std::function<void(DuplicateMarking)> mark, QWidget* parent = nullptr);

    void Button3Click();

    QLabel* Label2 = nullptr;
    QRadioButton* RadioButton2 = nullptr;  // "Die letzten Duplikate markieren"
    QRadioButton* RadioButton1 = nullptr;  // "Die ersten Duplikate markieren"
    QPushButton* Button3 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void setControlsEnabled(bool enabled);

    std::function<void(DuplicateMarking)> mark_;
    bool marking_ = false;
};

}  // namespace dopplix
