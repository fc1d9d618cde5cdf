// ShortcutWindow: two check boxes over the launcher entries; the work is in tools/shortcuts.cpp.
#include "tools/shortcut_window.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "platform/file_operations.h"
#include "tools/shortcuts.h"

namespace dopplix {

namespace {

// Goes through QFile::encodeName and an explicit length, because the functions of
// tools/shortcuts.h work on paths as bytes in the encoding the file system uses.
std::string Bytes(const QString& path) {
    const QByteArray b = QFile::encodeName(path);
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// Works on a copy: a widget's font changes only once the result is handed back through setFont.
QFont Bold(QFont font) {
    font.setBold(true);
    return font;
}

}  // namespace

// An empty folder text makes ShortcutPath return an empty path, on which ShortcutExists answers
// false and SetShortcut returns without touching the disk.
ShortcutFolders ShortcutFolders::current() {
    ShortcutFolders folders;
    folders.desktop = Bytes(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    folders.startMenu = Bytes(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
    folders.executable = Bytes(QCoreApplication::applicationFilePath());
    // Without the program's own path there is nothing to point an entry at.
    if (folders.executable.empty()) folders.desktop.clear(), folders.startMenu.clear();
    return folders;
}

// The folders are taken by value, so a caller can name others than the user's own. The controls
// are built first, then the boxes are set from the disk.
ShortcutWindow::ShortcutWindow(QWidget* parent, ShortcutFolders folders)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      folders_(std::move(folders)) {
    setWindowTitle(QStringLiteral("Link-Manager"));

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    startMenuBox_ = new QCheckBox(QStringLiteral("StartMenü"), frame);
    startMenuBox_->setObjectName(QStringLiteral("startMenuBox"));
    desktopBox_ = new QCheckBox(QStringLiteral("Desktop"), frame);
    desktopBox_->setObjectName(QStringLiteral("desktopBox"));
    startMenuBox_->setFont(Bold(startMenuBox_->font()));
    desktopBox_->setFont(Bold(desktopBox_->font()));
    auto* boxes = new QVBoxLayout(frame);
    boxes->addWidget(startMenuBox_);
    boxes->addWidget(desktopBox_);

    auto* heading = new QLabel(QStringLiteral("Verknüpfungen erstellen/entfernen"), this);
    heading->setObjectName(QStringLiteral("headingLabel"));
    heading->setFont(Bold(heading->font()));
    heading->setAlignment(Qt::AlignCenter);

    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &ShortcutWindow::onApplyClicked);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(frame);
    layout->addWidget(ok);
    // Ties the window to the layout's size hint, so that it fits the bold texts and cannot be
    // resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The boxes open as the disk stands, so Ok without a change alters nothing: a ticked box meets
    // an entry that is kept, an unticked one finds nothing to remove.
    startMenuBox_->setChecked(ShortcutExists(folders_.startMenu, folders_.executable));
    desktopBox_->setChecked(ShortcutExists(folders_.desktop, folders_.executable));
    ok->setFocus();
}

void ShortcutWindow::onApplyClicked() {
    ShortcutServices services;
    // SetShortcut calls this only for an entry that is there and is no folder.
    services.remove = [](const std::string& path) { TrashFile(path); };
    services.markTrusted = &MarkTrusted;
    // Each box is passed as the wanted state, not as a change; SetShortcut looks at the disk
    // again, so an entry that came or went while the window was open is handled as found now.
    SetShortcut(folders_.desktop, desktopBox_->isChecked(), folders_.executable, kShortcutArguments, services);
    SetShortcut(folders_.startMenu, startMenuBox_->isChecked(), folders_.executable, kShortcutArguments, services);
    accept();
}

}  // namespace dopplix
