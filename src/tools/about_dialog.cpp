#include "tools/about_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "dopplix_version.h"
#include "platform/window_placement.h"

namespace dopplix {

TForm4::TForm4(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                              Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint) {
    setWindowTitle(QStringLiteral("Über"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto boldLabel = [this](const QString& text, int pointDelta) {
        auto* label = new QLabel(text, this);
        QFont font = label->font();
        font.setBold(true);
        if (pointDelta) font.setPointSize(font.pointSize() + pointDelta);
        label->setFont(font);
        label->setAlignment(Qt::AlignHCenter);
        return label;
    };
    Label1 = boldLabel(QStringLiteral("Dopplix"), 8);
    QPalette navy = Label1->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Label1->setPalette(navy);
    // The number the package and dopplix-cli --version carry, so that a report names the build.
    const QString version = QString::fromUtf8(kDopplixVersion.data(), qsizetype(kDopplixVersion.size()));
    VersionLabel = new QLabel(QStringLiteral("Version ") + version, this);
    VersionLabel->setAlignment(Qt::AlignHCenter);
    Label2 = boldLabel(QStringLiteral("Systemvoraussetzungen:"), 0);
    Label3 = boldLabel(SystemLine(), 0);
    Label4 = boldLabel(LibraryLine(), 0);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(VersionLabel);
    layout->addSpacing(12);
    layout->addWidget(Label2);
    layout->addWidget(Label3);
    layout->addWidget(Label4);
    layout->addSpacing(12);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Button1->setFocus();

    if (mainWindow) PlaceBeside(this, mainWindow, QPoint(260, 10));
}

QString TForm4::SystemLine() { return QStringLiteral("Linux mit X11 oder Wayland"); }

QString TForm4::LibraryLine() { return QStringLiteral("Qt " QT_VERSION_STR " oder höher"); }

void TForm4::closeEvent(QCloseEvent* event) {
    // No close box: only "OK" closes the box.
    if (result() != QDialog::Accepted) event->ignore();
}

void TForm4::keyPressEvent(QKeyEvent* event) {
    // Escape would close the box past its only button.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

}  // namespace dopplix
