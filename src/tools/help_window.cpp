// HelpWindow: the topic tree and the selected topic's text.
#include "tools/help_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <vector>

#include "platform/window_placement.h"
#include "tools/help_topics.h"

namespace dopplix {

namespace {

constexpr int kNodeIndex = Qt::UserRole;
constexpr int kTreeMinimumWidth = 230;

// Wide enough for every title at its depth, so that none is cut short: a topic named after a menu
// command ("Durch harte Links ersetzen") must read as the command does.
int TreeWidth(const QTreeWidget* tree) {
    const QFontMetrics metrics(tree->font());
    // The item's text margin on each side, as the style draws it, and the tree's own frame.
    const int padding = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1) +
                        2 * tree->frameWidth();
    int width = kTreeMinimumWidth;
    for (const HelpNode& node : HelpTree())
        width = std::max(width, tree->indentation() * (node.depth + 1) +
                                    metrics.horizontalAdvance(QString::fromUtf8(node.title)) + padding);
    return width;
}

}  // namespace

HelpWindow::HelpWindow(QWidget* mainWindow, QAction* helpItem)
    : QWidget(mainWindow, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      helpItem_(helpItem) {
    setWindowTitle(QStringLiteral("Hilfe"));
    setAttribute(Qt::WA_DeleteOnClose);

    topicTree_ = new QTreeWidget(this);
    topicTree_->setObjectName(QStringLiteral("topicTree"));
    topicTree_->setHeaderHidden(true);
    topicTree_->setIndentation(19);
    topicTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont bold = topicTree_->font();
    bold.setBold(true);
    topicTree_->setFont(bold);
    topicTree_->setFixedWidth(TreeWidth(topicTree_));
    // The selection stays visible while the focus is elsewhere.
    QPalette palette = topicTree_->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    topicTree_->setPalette(palette);

    topicText_ = new QPlainTextEdit(this);
    topicText_->setObjectName(QStringLiteral("topicText"));
    topicText_->setReadOnly(true);
    topicText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    topicText_->viewport()->setCursor(Qt::ArrowCursor);
    topicText_->setTextInteractionFlags(Qt::NoTextInteraction);
    // No edit menu: a right-click shows nothing.
    topicText_->setContextMenuPolicy(Qt::CustomContextMenu);
    QFont larger = topicText_->font();
    larger.setPixelSize(13);
    topicText_->setFont(larger);
    topicText_->setFocusPolicy(Qt::NoFocus);
    topicText_->installEventFilter(this);
    topicText_->setFixedSize(420, 400);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(topicTree_);
    layout->addWidget(topicText_);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // fixed single border

    connect(topicTree_, &QTreeWidget::currentItemChanged, this, &HelpWindow::onTopicChanged);
    if (mainWindow) PlaceBeside(this, mainWindow, QPoint(60, 10));
}

void HelpWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) rebuildTopics();
}

void HelpWindow::rebuildTopics() {
    if (helpItem_) helpItem_->setEnabled(false);
    // Built afresh on every show: every branch collapsed, the first topic selected and shown, so
    // the window never opens on an empty text.
    topicTree_->clear();
    topicText_->clear();
    std::vector<QTreeWidgetItem*> parents;
    const auto& tree = HelpTree();
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const int depth = tree[i].depth;
        parents.resize(static_cast<std::size_t>(depth));
        auto* item = depth == 0 ? new QTreeWidgetItem(topicTree_) : new QTreeWidgetItem(parents.back());
        item->setText(0, QString::fromUtf8(tree[i].title));
        item->setData(0, kNodeIndex, static_cast<int>(i));
        parents.push_back(item);
    }
    topicTree_->collapseAll();
    topicTree_->setCurrentItem(topicTree_->topLevelItem(0));
    topicTree_->setFocus();
}

QTreeWidgetItem* HelpWindow::node(int index) const {
    int n = 0;
    for (QTreeWidgetItemIterator it(topicTree_); *it; ++it, ++n)
        if (n == index) return *it;
    return nullptr;
}

void HelpWindow::onTopicChanged() {
    topicText_->clear();
    QTreeWidgetItem* item = topicTree_->currentItem();
    if (!item) return;
    // The selected node's branch opens and the others close, so the tree stays short.
    std::vector<QTreeWidgetItem*> path;
    for (QTreeWidgetItem* p = item; p; p = p->parent()) path.push_back(p);
    for (QTreeWidgetItemIterator it(topicTree_); *it; ++it)
        if (std::find(path.begin(), path.end(), *it) == path.end()) (*it)->setExpanded(false);
    for (QTreeWidgetItem* p : path) p->setExpanded(true);
    const int index = item->data(0, kNodeIndex).toInt();
    const auto& texts = HelpTexts();
    if (index >= 0 && static_cast<std::size_t>(index) < texts.size())
        topicText_->setPlainText(QString::fromStdString(texts[static_cast<std::size_t>(index)]));
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
    // The text never holds the focus: the arrow keys always walk the topics.
    if (watched == topicText_ && event->type() == QEvent::FocusIn) topicTree_->setFocus();
    return QWidget::eventFilter(watched, event);
}

void HelpWindow::closeEvent(QCloseEvent* event) {
    if (helpItem_) helpItem_->setEnabled(true);
    QWidget::closeEvent(event);
}

}  // namespace dopplix
