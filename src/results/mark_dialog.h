// The "Liste" dialog: marks the last or the first duplicates of every block.
#pragma once

#include <QDialog>
#include <functional>

#include "results/mark_first_last.h"

class QRadioButton;
class QPushButton;

namespace dopplix {

class MarkDialog : public QDialog {
    Q_OBJECT
public:
    // `mark` does the marking on the result list (the dialog knows nothing of the main window).
    explicit MarkDialog(std::function<void(DuplicateMarking)> mark, QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private slots:
    // "OK": marks as chosen, then closes.
    void onMarkClicked();

private:
    void setControlsEnabled(bool enabled);

    QRadioButton* markLastChoice_ = nullptr;   // "Die letzten Duplikate markieren"
    QRadioButton* markFirstChoice_ = nullptr;  // "Die ersten Duplikate markieren"
    QPushButton* okButton_ = nullptr;

    std::function<void(DuplicateMarking)> mark_;
    bool marking_ = false;
};

}  // namespace dopplix
