// The work thread and the two ways back to the window's thread.
#include "platform/work_thread.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <exception>
#include <thread>
#include <utility>

namespace dopplix {

void RunOnWorkThread(const std::function<void()>& work, const std::function<bool()>& takesInput) {
    QEventLoop loop;
    std::exception_ptr failure;
    bool over = false;  // set on this thread, by the call the work queues last
    std::thread thread([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued behind everything the work posted, so the window has seen all of it when the
        // loop ends. A quit that arrives inside a box's own loop ends this one once the box closes.
        QMetaObject::invokeMethod(
            &loop,
            [&loop, &over] {
                over = true;
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    if (!takesInput) {
        loop.exec();
    } else {
        while (!over) {
            const QEventLoop::ProcessEventsFlags input =
                takesInput() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
            loop.processEvents(input | QEventLoop::WaitForMoreEvents);
        }
    }
    thread.join();
    if (failure) std::rethrow_exception(failure);
}

void CallOnWindowThread(QObject& window, const std::function<void()>& call) {
    if (QThread::currentThread() == window.thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(&window, [&call] { call(); }, Qt::BlockingQueuedConnection);
}

void PostToWindowThread(QObject& window, std::function<void()> call) {
    QMetaObject::invokeMethod(&window, std::move(call), Qt::QueuedConnection);
}

}  // namespace dopplix
