// Every message box, file dialog and folder picker of the program goes through Prompts, so a test
// can answer them; the Qt implementation shows the real dialogs with German buttons.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_host.h"

class QWidget;

namespace dopplix {

enum class PromptButtons { Ok, YesNo, YesCancel };  // YesCancel: "Ja" and "Abbrechen"
enum class PromptAnswer { Ok, Yes, No, Cancel };
// The question before a move replaces a file of the same name.
enum class ReplaceAnswer { Yes, YesToAll, No, Cancel };

class Prompts {
public:
    virtual ~Prompts() = default;

    // A message box: Warning, Error, Information and Confirmation carry their icon, Plain none.
    // The caption is always "Dopplix". Line breaks in `text` are "\n".
    virtual PromptAnswer message(QWidget* parent, BoxKind kind, const QString& text, PromptButtons buttons) = 0;
    // As message(), with the button that Enter presses. Every question whose "Ja" would remove or
    // replace a file passes the answer that keeps it: No, or Cancel with YesCancel. Escape and
    // closing the box give No or Cancel, as with message().
    virtual PromptAnswer messageWithDefault(QWidget* parent, BoxKind kind, const QString& text, PromptButtons buttons,
                                            PromptAnswer defaultAnswer) = 0;

    // The folder picker: `initial` is the preselected folder (ignored when it is not an existing
    // directory); `position` the dialog's top-left corner. The chosen folder, or nothing.
    virtual std::optional<std::string> chooseFolder(QWidget* parent, const QString& title, const std::string& initial,
                                                    QPoint position) = 0;

    // File dialogs. `filter` in Qt form, e.g. "Textdatei (*.txt)".
    virtual std::vector<std::string> openFiles(QWidget* parent, const QString& title, const QString& filter) = 0;
    virtual std::optional<std::string> openFile(QWidget* parent, const QString& title, const QString& filter) = 0;
    virtual std::optional<std::string> saveFile(QWidget* parent, const QString& title, const QString& filter) = 0;

    // An input box; nothing when cancelled.
    virtual std::optional<QString> inputText(QWidget* parent, const QString& title, const QString& label,
                                             const QString& initial) = 0;

    // "Ja", "Ja für alle", "Nein", "Abbrechen"; Enter answers "Nein", Escape and closing the box
    // count as Abbrechen.
    virtual ReplaceAnswer askReplace(QWidget* parent, const QString& text) = 0;

    // A message box as message() shows it, placed so that it leaves `keepVisible` (screen
    // coordinates) uncovered where the screen has room: a status text the box belongs with.
    // Prompts that cannot place a box show it as message() does.
    virtual PromptAnswer messageBeside(QWidget* parent, BoxKind kind, const QString& text, PromptButtons buttons,
                                       const QRect& keepVisible) {
        (void)keepVisible;
        return message(parent, kind, text, buttons);
    }

    // Convenience forms.
    void inform(QWidget* parent, BoxKind kind, const QString& text) { message(parent, kind, text, PromptButtons::Ok); }
    bool askYes(QWidget* parent, BoxKind kind, const QString& text) {
        return message(parent, kind, text, PromptButtons::YesNo) == PromptAnswer::Yes;
    }
};

// The prompts in use: the Qt dialogs unless a test installed its own.
Prompts& CurrentPrompts();
void SetPrompts(Prompts* prompts);  // nullptr restores the Qt dialogs

// The top-left corner for a box whose frame would cover `box`, so that it does not cover `keep`:
// unchanged when the two do not meet; otherwise moved up to end above `keep`, or, without room
// on `screen` above, down to start below it. All in screen coordinates.
QPoint PlaceClearOf(const QRect& box, const QRect& keep, const QRect& screen);

// Byte paths to and from the text a widget shows. Names that are not valid UTF-8 are shown
// decoded with the locale's rules but must never be turned back into a path from display text.
QString DisplayPath(const std::string& path);
std::string PathFromDialog(const QString& text);

}  // namespace dopplix
