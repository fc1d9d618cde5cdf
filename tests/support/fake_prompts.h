// Prompts for tests: every box and dialog is recorded and answered from queues, so windows run
// headless and a test can check exactly what the user was asked.
#pragma once

#include <QApplication>
#include <QProgressDialog>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "platform/prompts.h"

namespace dopplix::test_support {

class FakePrompts : public Prompts {
public:
    struct Asked {
        std::string kind;  // "message", "folder", "openFiles", "openFile", "saveFile", "input", "replace"
        BoxKind box = BoxKind::Plain;
        PromptButtons buttons = PromptButtons::Ok;
        QString text;      // message text, or dialog title
        bool progressShown = false;  // a progress dialog was on screen, covering the box
        std::optional<PromptAnswer> defaultAnswer = std::nullopt;  // the button Enter presses, where the caller chose it
    };
    // What each folder picker was given: its initial folder and its top-left corner.
    struct FolderRequest {
        std::string initial;
        QPoint position;
    };

    std::vector<Asked> asked;
    std::vector<FolderRequest> folderRequests;
    // Message boxes asked to leave a rectangle uncovered: their text and the rectangle.
    std::vector<std::pair<QString, QRect>> keptVisible;
    std::deque<PromptAnswer> answers;  // for YesNo messages; empty: No
    std::deque<std::optional<std::string>> folders;
    std::deque<std::vector<std::string>> fileLists;
    std::deque<std::optional<std::string>> files;
    std::deque<std::optional<QString>> inputs;
    std::deque<ReplaceAnswer> replaceAnswers;  // empty: Abbrechen
    // Runs while a message box or the replace question is open, before it is answered: what the
    // user or another program does meanwhile.
    std::function<void(const Asked&)> whileAsking;

    FakePrompts() { SetPrompts(this); }
    ~FakePrompts() override { SetPrompts(nullptr); }

    PromptAnswer message(QWidget*, BoxKind kind, const QString& text, PromptButtons buttons) override {
        record({"message", kind, buttons, text});
        if (buttons == PromptButtons::Ok) return PromptAnswer::Ok;
        if (answers.empty()) return PromptAnswer::No;
        PromptAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    PromptAnswer messageWithDefault(QWidget* parent, BoxKind kind, const QString& text, PromptButtons buttons,
                                    PromptAnswer defaultAnswer) override {
        const std::size_t at = asked.size();
        const PromptAnswer a = message(parent, kind, text, buttons);
        asked.at(at).defaultAnswer = defaultAnswer;
        return a;
    }
    PromptAnswer messageBeside(QWidget* parent, BoxKind kind, const QString& text, PromptButtons buttons,
                               const QRect& keepVisible) override {
        keptVisible.emplace_back(text, keepVisible);
        return message(parent, kind, text, buttons);
    }
    std::optional<std::string> chooseFolder(QWidget*, const QString& title, const std::string& initial,
                                            QPoint position) override {
        asked.push_back({"folder", BoxKind::Plain, PromptButtons::Ok, title});
        folderRequests.push_back({initial, position});
        return pop(folders);
    }
    std::vector<std::string> openFiles(QWidget*, const QString& title, const QString&) override {
        asked.push_back({"openFiles", BoxKind::Plain, PromptButtons::Ok, title});
        if (fileLists.empty()) return {};
        auto f = fileLists.front();
        fileLists.pop_front();
        return f;
    }
    std::optional<std::string> openFile(QWidget*, const QString& title, const QString&) override {
        asked.push_back({"openFile", BoxKind::Plain, PromptButtons::Ok, title});
        return pop(files);
    }
    std::optional<std::string> saveFile(QWidget*, const QString& title, const QString&) override {
        asked.push_back({"saveFile", BoxKind::Plain, PromptButtons::Ok, title});
        return pop(files);
    }
    std::optional<QString> inputText(QWidget*, const QString& title, const QString&, const QString&) override {
        asked.push_back({"input", BoxKind::Plain, PromptButtons::Ok, title});
        if (inputs.empty() || !inputs.front()) {
            if (!inputs.empty()) inputs.pop_front();
            return std::nullopt;
        }
        QString v = *inputs.front();
        inputs.pop_front();
        return v;
    }

    ReplaceAnswer askReplace(QWidget*, const QString& text) override {
        record({"replace", BoxKind::Confirmation, PromptButtons::Ok, text});
        if (replaceAnswers.empty()) return ReplaceAnswer::Cancel;
        ReplaceAnswer a = replaceAnswers.front();
        replaceAnswers.pop_front();
        return a;
    }

    // The texts of the message boxes shown, in order.
    std::vector<QString> messages() const {
        std::vector<QString> out;
        for (const auto& a : asked)
            if (a.kind == "message") out.push_back(a.text);
        return out;
    }

    // The progress dialogs of file operations that are open now, shown or not.
    static std::vector<QProgressDialog*> progressDialogs() {
        std::vector<QProgressDialog*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(w)) out.push_back(dialog);
        return out;
    }

private:
    void record(Asked a) {
        for (QProgressDialog* dialog : progressDialogs()) a.progressShown = a.progressShown || dialog->isVisible();
        asked.push_back(a);
        if (whileAsking) whileAsking(a);
    }

    template <typename T>
    static std::optional<T> pop(std::deque<std::optional<T>>& q) {
        if (q.empty()) return std::nullopt;
        auto v = q.front();
        q.pop_front();
        return v;
    }
};

}  // namespace dopplix::test_support
