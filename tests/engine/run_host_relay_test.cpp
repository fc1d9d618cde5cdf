// A run on a thread of its own, its calls carried to a host on another thread: the lines it adds
// reach the shown list in order, before each question and at its end, and answers come back.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/run_host_relay.h"
#include "engine/search_run.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::FakeHost;
using test_support::TempDir;

// The thread that runs the test stands for the window's: it serves what the run's thread queues
// until the run is over.
class QueueHop : public ThreadHop {
public:
    void post(std::function<void()> call) override {
        const std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        wake_.notify_one();
    }
    void call(const std::function<void()>& call) override {
        bool done = false;
        post([&] {
            call();
            const std::lock_guard lock(mutex_);
            done = true;
            wake_.notify_all();
        });
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return done; });
    }
    // Serves queued calls until `work`, run on a thread of its own, is over and nothing is left.
    void serve(const std::function<void()>& work) {
        bool over = false;
        std::thread thread([&] {
            work();
            post([&] { over = true; });
        });
        while (!over) {
            std::function<void()> next;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return !calls_.empty(); });
                next = std::move(calls_.front());
                calls_.pop_front();
            }
            next();
        }
        thread.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> calls_;
};

std::vector<std::string> Lines(const ResultList& list) { return list.lines(); }

TEST(RunHostRelay, LinesReachTheShownListInOrderBeforeEachQuestionAndAtTheEnd) {
    QueueHop hop;
    FakeHost window;
    ResultList runList, shown;
    shown.append("old");
    runList.append("old");
    window.answers = {true, false};
    int updates = 0;
    RunHostRelay relay(hop, window, runList, shown, [&] { ++updates; });
    std::vector<bool> answers;
    hop.serve([&] {
        for (int i = 0; i < 200; ++i) {
            runList.appendBlock({"/a/" + std::to_string(i), "/b/" + std::to_string(i)});
            runList.setMarked(runList.size() - 1, i % 3 == 0);
            relay.resultListChanged();
            relay.setProgress(i, 200);
        }
        relay.showScanPath("/a");
        answers.push_back(relay.ask(RunQuestion{}));
        // A rebuild replaces what the window shows.
        runList.clear();
        runList.append("new");
        relay.resultListChanged();
        runList.appendBlock({"/c", "/d"});
        relay.resultListChanged();
        answers.push_back(relay.ask(RunQuestion{}));
        relay.tell(RunNotice{});
    });
    relay.deliverPending();
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    ASSERT_EQ(window.questions.size(), 2u);
    EXPECT_EQ(window.boxes.size(), 3u);
    EXPECT_EQ(Lines(shown), Lines(runList));
    EXPECT_EQ(Lines(shown), (std::vector<std::string>{"new", "", "/c", "/d"}));
    // Only the latest progress of a run of them needs to reach the window; the last always does.
    ASSERT_FALSE(window.percentTexts.empty());
    EXPECT_EQ(window.percentTexts.back(), PercentText(199, 200));
    EXPECT_GT(updates, 0);
}

TEST(RunHostRelay, MarksTravelWithTheLinesAndTheShownListMatchesBeforeEachBox) {
    QueueHop hop;
    ResultList runList, shown;
    // The window's host checks, at each box, that it shows what the run had listed by then.
    struct Window : FakeHost {
        const ResultList* shown = nullptr;
        std::vector<std::size_t> sizesAtBoxes;
        void tell(const RunNotice& notice) override {
            sizesAtBoxes.push_back(shown->size());
            FakeHost::tell(notice);
        }
    } window;
    window.shown = &shown;
    RunHostRelay relay(hop, window, runList, shown);
    std::vector<std::size_t> sizesSent;
    hop.serve([&] {
        for (int i = 0; i < 50; ++i) {
            runList.appendBlock({"/x/" + std::to_string(i), "/y/" + std::to_string(i)});
            runList.setMarked(runList.size() - 2, true);
            relay.resultListChanged();
            if (i % 10 == 9) {
                sizesSent.push_back(runList.size());
                relay.tell(RunNotice{});
            }
        }
    });
    relay.deliverPending();
    EXPECT_EQ(window.sizesAtBoxes, sizesSent);
    ASSERT_EQ(shown.size(), runList.size());
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown.marked(i), runList.marked(i)) << i;
}

// A whole search through the relay: the shown list is the run's, and the host hears every step.
TEST(RunHostRelay, SearchOnItsOwnThreadListsWhatADirectRunLists) {
    TempDir tmp;
    for (int i = 0; i < 30; ++i) {
        tmp.write("d/" + std::to_string(i) + "/a", "same " + std::to_string(i % 7));
        tmp.write("d/" + std::to_string(i) + "/b", std::string(i * 100, 'x'));
    }
    SearchSettings settings;
    SearchRunInput input;
    input.directories.push_back({tmp.at("d"), true});

    ResultList direct;
    RunState directState;
    FakeHost directHost;
    RunSearch(settings, input, direct, directState, directHost);

    QueueHop hop;
    FakeHost window;
    ResultList runList, shown;
    RunState state;
    RunHostRelay relay(hop, window, runList, shown);
    RunReport report;
    hop.serve([&] { report = RunSearch(settings, input, runList, state, relay); });
    // As the window does once the run's thread is done.
    relay.deliverPending();
    EXPECT_EQ(Lines(shown), Lines(runList));
    EXPECT_EQ(shown.size(), direct.size());
    // Steps all arrive; of the folders read, the window may see only the latest at each turn.
    const auto steps = [&](const std::vector<std::string>& statuses) {
        std::vector<std::string> out;
        for (const auto& s : statuses)
            if (s.rfind(tmp.path(), 0) != 0) out.push_back(s.rfind("Zeit: ", 0) == 0 ? "Zeit" : s);
        return out;
    };
    EXPECT_EQ(steps(window.statuses), steps(directHost.statuses));
    EXPECT_EQ(window.boxTexts(), directHost.boxTexts());
    EXPECT_EQ(window.runsStarted, 1);
    EXPECT_GT(report.duplicateCount, 0);
}

}  // namespace
}  // namespace dopplix
