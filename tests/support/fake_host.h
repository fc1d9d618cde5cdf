// A scripted RunHost for tests: answers questions from a queue and records every call, with the
// texts a front end would show for them (the shared message table).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/run_messages.h"
#include "engine/run_host.h"

namespace dopplix::test_support {

class FakeHost : public RunHost {
public:
    struct Box {
        BoxKind kind;
        std::string text;
        bool question;
    };

    // Answers for questions in order; when empty, questions are answered with `defaultAnswer`.
    std::deque<bool> answers;
    bool defaultAnswer = false;
    // Called at every checkpoint, so a test can press "Abbrechen" at a chosen moment.
    std::function<void()> onCheckpoint;
    // Called with every status text, so a test can act at a chosen step of a run.
    std::function<void(const std::string&)> onStatus;

    std::vector<Box> boxes;
    std::vector<RunQuestion> questions;
    std::vector<std::string> statuses;
    std::vector<std::string> percentTexts;
    int checkpoints = 0;
    int runsStarted = 0;
    int comparisonsFinished = 0;
    // The access report took the result's place, and the result it replaced.
    bool errorListShown = false;
    std::vector<std::string> heldAsideResult;  // its lines
    std::vector<std::pair<SkipReason, std::string>> skipped;

    void showStep(RunStep step) override { status(StepText(step)); }
    void showReadProgress(const ReadProgress& progress) override { status(ReadProgressText(progress)); }
    void showScanPath(const std::string& path) override { status(path); }
    void setProgress(std::int64_t position, std::int64_t maximum) override {
        percentTexts.push_back(PercentText(position, maximum));
    }
    void checkpoint() override {
        ++checkpoints;
        if (onCheckpoint) onCheckpoint();
    }
    bool ask(const RunQuestion& question) override {
        questions.push_back(question);
        const BoxText box = QuestionBox(question);
        boxes.push_back({box.kind, box.text, true});
        if (answers.empty()) return defaultAnswer;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void tell(const RunNotice& notice) override {
        const BoxText box = NoticeBox(notice);
        boxes.push_back({box.kind, box.text, false});
    }
    void reportSkipped(SkipReason reason, const std::string& path) override { skipped.emplace_back(reason, path); }
    void runStarted() override { ++runsStarted; }
    // The window shows the elapsed time in its status line here.
    void comparisonFinished(std::int64_t elapsedMs) override {
        ++comparisonsFinished;
        status(ElapsedTimeText(elapsedMs));
    }
    void resultHeldAside(ResultList result) override {
        errorListShown = true;
        heldAsideResult = result.lines();
    }

    // Texts of the boxes shown, in order.
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : boxes) out.push_back(b.text);
        return out;
    }

private:
    void status(const std::string& text) {
        statuses.push_back(text);
        if (onStatus) onStatus(text);
    }
};

}  // namespace dopplix::test_support
