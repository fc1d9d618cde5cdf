// "Hilfe": the topic tree on the left and the selected topic's text on the right.
// Modeless and kept above the program's other windows.
#pragma once

#include <QPointer>
#include <QWidget>

class QAction;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace dopplix {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // `helpItem` is the main menu entry "Hilfe": disabled while this window is open, so only
    // one help window exists at a time.
    HelpWindow(QWidget* mainWindow, QAction* helpItem);

    // The tree's nodes in depth-first order, so node n shows text n.
    QTreeWidgetItem* node(int index) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onTopicChanged();

private:
    void rebuildTopics();

    QTreeWidget* topicTree_ = nullptr;
    QPlainTextEdit* topicText_ = nullptr;
    QPointer<QAction> helpItem_;
};

}  // namespace dopplix
