// The Qt side of Prompts: message boxes, file dialogs, the folder picker and the input box.
#include "platform/prompts.h"

#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "platform/window_placement.h"

namespace dopplix {

namespace {

QMessageBox::Icon IconFor(BoxKind kind) {
    switch (kind) {
        case BoxKind::Warning: return QMessageBox::Warning;
        case BoxKind::Error: return QMessageBox::Critical;
        case BoxKind::Information: return QMessageBox::Information;
        case BoxKind::Confirmation: return QMessageBox::Question;
        case BoxKind::Plain: break;
    }
    return QMessageBox::NoIcon;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Directory paths carry no trailing "/", except the root itself.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

QMessageBox::StandardButton ButtonFor(PromptAnswer answer) {
    switch (answer) {
        case PromptAnswer::Ok: return QMessageBox::Ok;
        case PromptAnswer::Yes: return QMessageBox::Yes;
        case PromptAnswer::No: return QMessageBox::No;
        case PromptAnswer::Cancel: return QMessageBox::Cancel;
    }
    return QMessageBox::NoButton;
}

// Without `defaultAnswer` Qt picks the default button, which is "Ja" where there is one.
PromptAnswer ShowBox(QWidget* parent, BoxKind kind, const QString& text, PromptButtons buttons,
                     std::optional<PromptAnswer> defaultAnswer) {
    // The standard buttons take their German texts from the qtbase translation main() loads.
    QMessageBox box(IconFor(kind), QStringLiteral("Dopplix"), text,
                    buttons == PromptButtons::YesNo       ? (QMessageBox::Yes | QMessageBox::No)
                    : buttons == PromptButtons::YesCancel ? (QMessageBox::Yes | QMessageBox::Cancel)
                                                          : QMessageBox::Ok,
                    parent);
    const PromptAnswer keep = buttons == PromptButtons::YesNo       ? PromptAnswer::No
                              : buttons == PromptButtons::YesCancel ? PromptAnswer::Cancel
                                                                    : PromptAnswer::Ok;
    if (defaultAnswer && box.button(ButtonFor(*defaultAnswer))) {
        box.setDefaultButton(ButtonFor(*defaultAnswer));
        box.setEscapeButton(box.button(ButtonFor(keep)));
    }
    switch (box.exec()) {
        case QMessageBox::Yes: return PromptAnswer::Yes;
        case QMessageBox::No: return PromptAnswer::No;
        case QMessageBox::Ok: return PromptAnswer::Ok;
        case QMessageBox::Cancel: return PromptAnswer::Cancel;
        default: return keep;
    }
}
// Moves the next message box, once it has its size and its centred place, clear of a rectangle.
// It watches the application so that message() itself stays as it is.
class PlaceNextBoxClearOf : public QObject {
public:
    explicit PlaceNextBoxClearOf(const QRect& keep) : keep_(keep) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (done_ || !box || event->type() != QEvent::Show) return false;
        done_ = true;
        // The box sizes and centres itself while it handles the show event; let it, then move it
        // before it reaches the screen.
        QCoreApplication::sendEvent(box, event);
        // The window manager's frame is not known yet: a title bar is reckoned above the box.
        const int titleBar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
        const QRect frame(box->pos(), box->size() + QSize(0, titleBar));
        const QScreen* screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : frame.united(keep_);
        box->move(PlaceClearOf(frame, keep_, area));
        return true;
    }

private:
    QRect keep_;
    bool done_ = false;
};

class QtPrompts : public Prompts {
public:
    PromptAnswer messageBeside(QWidget* parent, BoxKind kind, const QString& text, PromptButtons buttons,
                               const QRect& keepVisible) override {
        PlaceNextBoxClearOf placer(keepVisible);
        qApp->installEventFilter(&placer);
        const PromptAnswer answer = message(parent, kind, text, buttons);
        qApp->removeEventFilter(&placer);
        return answer;
    }

    PromptAnswer message(QWidget* parent, BoxKind kind, const QString& text, PromptButtons buttons) override {
        return ShowBox(parent, kind, text, buttons, std::nullopt);
    }

    PromptAnswer messageWithDefault(QWidget* parent, BoxKind kind, const QString& text, PromptButtons buttons,
                                    PromptAnswer defaultAnswer) override {
        return ShowBox(parent, kind, text, buttons, defaultAnswer);
    }

    ReplaceAnswer askReplace(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Dopplix"), text, QMessageBox::NoButton, parent);
        // Own captions: the translated standard "Yes to all" is not worded like the rest.
        QPushButton* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
        QPushButton* all = box.addButton(QStringLiteral("Ja für alle"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
        QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
        box.setDefaultButton(no);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == yes) return ReplaceAnswer::Yes;
        if (box.clickedButton() == all) return ReplaceAnswer::YesToAll;
        if (box.clickedButton() == no) return ReplaceAnswer::No;
        return ReplaceAnswer::Cancel;
    }

    std::optional<std::string> chooseFolder(QWidget* parent, const QString& title, const std::string& initial,
                                            QPoint position) override {
        QFileDialog dialog(parent, title);
        dialog.setFileMode(QFileDialog::Directory);
        // Qt's own dialog, because a desktop's native one cannot be placed where the caller asks.
        dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        if (IsDirectory(initial)) {
            dialog.setDirectory(DisplayPath(initial));
            dialog.selectFile(DisplayPath(initial));
        }
        PlaceFrameAt(&dialog, position, parent);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
        return WithoutTrailingSlash(PathFromDialog(chosen.front()));
    }

    std::vector<std::string> openFiles(QWidget* parent, const QString& title, const QString& filter) override {
        std::vector<std::string> out;
        for (const QString& name : QFileDialog::getOpenFileNames(parent, title, QString(), filter))
            out.push_back(PathFromDialog(name));
        return out;
    }

    std::optional<std::string> openFile(QWidget* parent, const QString& title, const QString& filter) override {
        const QString name = QFileDialog::getOpenFileName(parent, title, QString(), filter);
        if (name.isEmpty()) return std::nullopt;
        return PathFromDialog(name);
    }

    std::optional<std::string> saveFile(QWidget* parent, const QString& title, const QString& filter) override {
        const QString name = QFileDialog::getSaveFileName(parent, title, QString(), filter);
        if (name.isEmpty()) return std::nullopt;
        return PathFromDialog(name);
    }

    std::optional<QString> inputText(QWidget* parent, const QString& title, const QString& label,
                                     const QString& initial) override {
        bool ok = false;
        const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
        if (!ok) return std::nullopt;
        return text;
    }
};

Prompts* installed = nullptr;

}  // namespace

Prompts& CurrentPrompts() {
    static QtPrompts real;
    return installed ? *installed : real;
}

void SetPrompts(Prompts* prompts) { installed = prompts; }

QPoint PlaceClearOf(const QRect& box, const QRect& keep, const QRect& screen) {
    // A little air between the box and the text, so the text does not look cut off.
    constexpr int kGap = 4;
    if (!box.intersects(keep)) return box.topLeft();
    const int above = keep.top() - kGap - box.height();
    if (above >= screen.top()) return {box.x(), above};
    const int below = keep.bottom() + 1 + kGap;
    if (below + box.height() - 1 <= screen.bottom()) return {box.x(), below};
    return box.topLeft();
}

QString DisplayPath(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string PathFromDialog(const QString& text) { return QFile::encodeName(text).toStdString(); }

}  // namespace dopplix
