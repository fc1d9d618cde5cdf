// TForm3, "Hilfe": the topic tree on the left and the selected topic's text on the right.
// Modeless and kept above the program's other windows.
#pragma once

#include <QPointer>
#include <QWidget>

class QAction;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace dopplix {

class TForm3 : public QWidget {
    Q_OBJECT
public:
    // `helpItem` is the main menu entry "Hilfe": disabled while this window is open, so only
    // one help window exists at a time.
    TForm3(QWidget* mainWindow, QAction* helpItem);

    void TreeView1Change();
    // The tree's nodes in depth-first order, so node n shows text n.
    QTreeWidgetItem* node(int index) const;

    QTreeWidget* TreeView1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    QPointer<QAction> helpItem_;
};

}  // namespace dopplix
