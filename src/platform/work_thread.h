// Long work on a thread of its own while the window's thread goes on serving its events, so the
// window repaints and takes "Abbrechen" however long a step of the work takes.
#pragma once

#include <functional>
#include <utility>

#include "engine/run_host_relay.h"

class QObject;

namespace dopplix {

// Runs `work` on a new thread and returns once it is done (rethrowing what it threw); meanwhile
// the calling thread, the window's, runs its event loop. Whatever `work` wants of the window goes
// through CallOnWindowThread or PostToWindowThread. The caller keeps every
// command that must not run meanwhile disabled: events of every kind are served. With
// `takesInput`, the user's input waits while it answers false (the window repaints but takes no
// click or key), as for work that shows a modal progress dialog only once it takes a while.
void RunOnWorkThread(const std::function<void()>& work, const std::function<bool()>& takesInput = {});

// Runs `call` on the thread of `window` and waits until it returned: for a question or a box,
// whose answer the work waits for. Called on that thread itself, it simply calls.
void CallOnWindowThread(QObject& window, const std::function<void()>& call);

// Queues `call` for the thread of `window` and returns at once; calls run in the order queued.
void PostToWindowThread(QObject& window, std::function<void()> call);

// The hop to a window's thread, for a RunHostRelay.
class WindowThreadHop : public ThreadHop {
public:
    explicit WindowThreadHop(QObject& window) : window_(window) {}
    void post(std::function<void()> call) override { PostToWindowThread(window_, std::move(call)); }
    void call(const std::function<void()>& call) override { CallOnWindowThread(window_, call); }

private:
    QObject& window_;
};

}  // namespace dopplix
