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

void RunOnWorkThread(const std::function<void()>& work) {
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread thread([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued behind everything the work posted, so the window has seen all of it when the
        // loop ends. A quit that arrives inside a box's own loop ends this one once the box closes.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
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
