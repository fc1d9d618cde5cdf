// A scripted RunHost for tests: answers questions from a queue and records every call.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/run_host.h"

namespace dopplix::testing {

class FakeHost : public RunHost {
public:
    struct Box {
        BoxKind kind;
        std::string text;
        bool question;
    };

    // Answers for askYesNo in order; when empty, questions are answered with `defaultAnswer`.
    std::deque<bool> answers;
    bool defaultAnswer = false;
    // Called from processEvents, so a test can press "Abbrechen" at a chosen moment.
    std::function<void()> onProcessEvents;
    // Called with every status text, so a test can act at a chosen step of a run.
    std::function<void(const std::string&)> onStatus;

    std::vector<Box> boxes;
    std::vector<std::string> statuses;
    std::vector<std::string> percentTexts;
    int processEventsCalls = 0;
    int lockCalls = 0;
    int unlockCalls = 0;
    int beeps = 0;
    int shutdownUnchecked = 0;
    std::vector<std::string> startCaptions;
    std::vector<std::pair<SkipReason, std::string>> skipped;

    void setStatus(const std::string& text) override {
        statuses.push_back(text);
        if (onStatus) onStatus(text);
    }
    void setProgress(std::int64_t, std::int64_t, const std::string& percentText) override {
        percentTexts.push_back(percentText);
    }
    void processEvents() override {
        ++processEventsCalls;
        if (onProcessEvents) onProcessEvents();
    }
    bool askYesNo(BoxKind kind, const std::string& text) override {
        boxes.push_back({kind, text, true});
        if (answers.empty()) return defaultAnswer;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void showBox(BoxKind kind, const std::string& text) override { boxes.push_back({kind, text, false}); }
    void lockWindow() override { ++lockCalls; }
    void unlockWindow(bool) override { ++unlockCalls; }
    void setStartCaption(const std::string& c) override { startCaptions.push_back(c); }
    void uncheckShutdown() override { ++shutdownUnchecked; }
    void beep() override { ++beeps; }
    void reportSkipped(SkipReason reason, const std::string& path) override { skipped.emplace_back(reason, path); }

    // Texts of the boxes shown, in order.
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : boxes) out.push_back(b.text);
        return out;
    }
};

}  // namespace dopplix::testing
