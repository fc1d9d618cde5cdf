// TForm6: two check boxes over the launcher entries; the work is in tools/shortcuts.cpp.
#include "tools/link_manager_window.h"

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

// Encodes the path the way Qt names files on this system. The length is passed along, so the
// string does not depend on a terminator.
std::string Bytes(const QString& path) {
    const QByteArray b = QFile::encodeName(path);
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

QFont Bold(QFont font) {
    font.setBold(true);
    return font;
}

}  // namespace

// Qt returns an empty path for a location it cannot determine, and that empty text is what marks a
// folder as unresolved.
ShortcutFolders ShortcutFolders::Current() {
    ShortcutFolders folders;
    folders.desktop = Bytes(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    folders.startMenu = Bytes(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
    folders.executable = Bytes(QCoreApplication::applicationFilePath());
    // Without the program's own path there is nothing to point an entry at.
    if (folders.executable.empty()) folders.desktop.clear(), folders.startMenu.clear();
    return folders;
}

// The folders are fixed at construction, and the boxes are set from what exists there at that
// moment. Nothing is written until BitBtn1Click runs, so closing the window by its close box or
// Escape leaves the entries as they were.
TForm6::TForm6(QWidget* parent, ShortcutFolders folders)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      folders_(std::move(folders)) {
    setWindowTitle(QStringLiteral("Link-Manager"));

    GroupBox1 = new QFrame(this);
    GroupBox1->setFrameShape(QFrame::StyledPanel);
    CheckBox1 = new QCheckBox(QStringLiteral("StartMenü"), GroupBox1);
    CheckBox2 = new QCheckBox(QStringLiteral("Desktop"), GroupBox1);
    CheckBox1->setFont(Bold(CheckBox1->font()));
    CheckBox2->setFont(Bold(CheckBox2->font()));
    auto* boxes = new QVBoxLayout(GroupBox1);
    boxes->addWidget(CheckBox1);
    boxes->addWidget(CheckBox2);

    Panel1 = new QLabel(QStringLiteral("Verknüpfungen erstellen/entfernen"), this);
    Panel1->setFont(Bold(Panel1->font()));
    Panel1->setAlignment(Qt::AlignCenter);

    BitBtn1 = new QPushButton(QStringLiteral("Ok"), this);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm6::BitBtn1Click);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(GroupBox1);
    layout->addWidget(BitBtn1);
    // Ties the window's size to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    CheckBox1->setChecked(ShortcutExists(folders_.startMenu, folders_.executable));
    CheckBox2->setChecked(ShortcutExists(folders_.desktop, folders_.executable));
    // Without this the first check box could take the focus, and a press of the space bar would
    // toggle it.
    BitBtn1->setFocus();
}

// Hands over the state of both boxes, including one the user did not touch, so SetShortcut is also
// called for an entry that already is as wanted. The same executable and arguments go to both
// folders.
void TForm6::BitBtn1Click() {
    ShortcutServices services;
    // Removal goes through TrashFile; the lambda fits it to the hook's signature and ignores any
    // result.
    services.remove = [](const std::string& path) { TrashFile(path); };
    services.markTrusted = &MarkTrusted;
    SetShortcut(folders_.desktop, CheckBox2->isChecked(), folders_.executable, kShortcutArguments, services);
    SetShortcut(folders_.startMenu, CheckBox1->isChecked(), folders_.executable, kShortcutArguments, services);
    accept();
}

}  // namespace dopplix
