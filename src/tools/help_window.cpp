// TForm3, "Hilfe": the topic tree and the selected topic's text.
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

TForm3::TForm3(QWidget* mainWindow, QAction* helpItem)
    : QWidget(mainWindow, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      helpItem_(helpItem) {
    setWindowTitle(QStringLiteral("Hilfe"));
    setAttribute(Qt::WA_DeleteOnClose);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(19);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont bold = TreeView1->font();
    bold.setBold(true);
    TreeView1->setFont(bold);
    TreeView1->setFixedWidth(TreeWidth(TreeView1));
    // The selection stays visible while the focus is elsewhere.
    QPalette palette = TreeView1->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    TreeView1->setPalette(palette);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->viewport()->setCursor(Qt::ArrowCursor);
    Memo1->setTextInteractionFlags(Qt::NoTextInteraction);
    // No edit menu: a right-click shows nothing.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    QFont larger = Memo1->font();
    larger.setPixelSize(13);
    Memo1->setFont(larger);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->installEventFilter(this);
    Memo1->setFixedSize(420, 400);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(TreeView1);
    layout->addWidget(Memo1);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // fixed single border

    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { TreeView1Change(); });
    if (mainWindow) PlaceBeside(this, mainWindow, QPoint(60, 10));
}

void TForm3::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TForm3::FormShow() {
    if (helpItem_) helpItem_->setEnabled(false);
    // Built afresh on every show: every branch collapsed, the first topic selected and shown, so
    // the window never opens on an empty text.
    TreeView1->clear();
    Memo1->clear();
    std::vector<QTreeWidgetItem*> parents;
    const auto& tree = HelpTree();
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const int depth = tree[i].depth;
        parents.resize(static_cast<std::size_t>(depth));
        auto* item = depth == 0 ? new QTreeWidgetItem(TreeView1) : new QTreeWidgetItem(parents.back());
        item->setText(0, QString::fromUtf8(tree[i].title));
        item->setData(0, kNodeIndex, static_cast<int>(i));
        parents.push_back(item);
    }
    TreeView1->collapseAll();
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
    TreeView1->setFocus();
}

QTreeWidgetItem* TForm3::node(int index) const {
    int n = 0;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it, ++n)
        if (n == index) return *it;
    return nullptr;
}

void TForm3::TreeView1Change() {
    Memo1->clear();
    QTreeWidgetItem* item = TreeView1->currentItem();
    if (!item) return;
    // The selected node's branch opens and the others close, so the tree stays short.
    std::vector<QTreeWidgetItem*> path;
    for (QTreeWidgetItem* p = item; p; p = p->parent()) path.push_back(p);
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
        if (std::find(path.begin(), path.end(), *it) == path.end()) (*it)->setExpanded(false);
    for (QTreeWidgetItem* p : path) p->setExpanded(true);
    const int index = item->data(0, kNodeIndex).toInt();
    const auto& texts = HelpTexts();
    if (index >= 0 && static_cast<std::size_t>(index) < texts.size())
        Memo1->setPlainText(QString::fromStdString(texts[static_cast<std::size_t>(index)]));
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    // The text never holds the focus: the arrow keys always walk the topics.
    if (watched == Memo1 && event->type() == QEvent::FocusIn) TreeView1->setFocus();
    return QWidget::eventFilter(watched, event);
}

void TForm3::closeEvent(QCloseEvent* event) {
    if (helpItem_) helpItem_->setEnabled(true);
    QWidget::closeEvent(event);
}

}  // namespace dopplix
