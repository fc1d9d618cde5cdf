// AboutDialog: fixed labels and one button; nothing in it changes once it is built.
#include "tools/about_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "dopplix_version.h"
#include "platform/window_placement.h"

namespace dopplix {

namespace {

// The two requirement lines: what this build really needs.
QString SystemLine() { return QStringLiteral("Linux mit X11 oder Wayland"); }

// QT_VERSION_STR is a string literal joined in by the preprocessor: it names the Qt version
// compiled against, not the one loaded at run time.
QString LibraryLine() { return QStringLiteral("Qt " QT_VERSION_STR " oder höher"); }

}  // namespace

// Qt::CustomizeWindowHint switches off the default title bar controls, so only the listed ones are
// asked for and the close button is left out. Window managers may still send a close request,
// which closeEvent handles.
AboutDialog::AboutDialog(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                              Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint) {
    setWindowTitle(QStringLiteral("Über"));
    setAutoFillBackground(true);
    // Changes a copy of the palette, which takes effect only through setPalette; the background
    // fill switched on above then paints the window white.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    // Builds a centred bold label owned by the dialog. pointDelta enlarges the default font, as
    // for the title; 0 leaves the size alone.
    auto boldLabel = [this](const QString& text, int pointDelta) {
        auto* label = new QLabel(text, this);
        QFont font = label->font();
        font.setBold(true);
        if (pointDelta) font.setPointSize(font.pointSize() + pointDelta);
        label->setFont(font);
        label->setAlignment(Qt::AlignHCenter);
        return label;
    };
    auto* title = boldLabel(QStringLiteral("Dopplix"), 8);
    title->setObjectName(QStringLiteral("titleLabel"));
    // Starts from the label's own palette so that only the text colour differs.
    QPalette navy = title->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    title->setPalette(navy);
    // The number the package and dopplix-cli --version carry, so that a report names the build.
    const QString version = QString::fromUtf8(kDopplixVersion.data(), qsizetype(kDopplixVersion.size()));
    auto* versionLabel = new QLabel(QStringLiteral("Version ") + version, this);
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    versionLabel->setAlignment(Qt::AlignHCenter);
    auto* requirements = boldLabel(QStringLiteral("Systemvoraussetzungen:"), 0);
    requirements->setObjectName(QStringLiteral("requirementsLabel"));
    auto* system = boldLabel(SystemLine(), 0);
    system->setObjectName(QStringLiteral("systemLabel"));
    auto* libraries = boldLabel(LibraryLine(), 0);
    libraries->setObjectName(QStringLiteral("libraryLabel"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    // accept stores the result Accepted, the value closeEvent looks for before it lets the dialog
    // close.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(versionLabel);
    layout->addSpacing(12);
    layout->addWidget(requirements);
    layout->addWidget(system);
    layout->addWidget(libraries);
    layout->addSpacing(12);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // Keeps the window at the layout's size hint, whatever the fonts make of it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ok->setFocus();

    // Without a main window there is nothing to stand beside, and the position is left to the
    // window system.
    if (mainWindow) PlaceBeside(this, mainWindow, QPoint(260, 10));
}

// The result is Rejected until "OK" is pressed, so a close request from the window manager is
// turned down before that.
void AboutDialog::closeEvent(QCloseEvent* event) {
    // No close box: only "OK" closes the box.
    if (result() != QDialog::Accepted) event->ignore();
}

void AboutDialog::keyPressEvent(QKeyEvent* event) {
    // Escape would close the box past its only button.
    if (event->key() == Qt::Key_Escape) return;
    // Other keys keep QDialog's handling, including Enter, which presses the default button.
    QDialog::keyPressEvent(event);
}

}  // namespace dopplix
