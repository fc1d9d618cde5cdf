// How a long operation talks to whoever drives it: the main window, dopplix-cli or a test's fake.
#pragma once

#include <cstdint>
#include <string>

namespace dopplix {

enum class BoxKind { Warning, Error, Information, Confirmation, Plain };

// Why a run passed over a folder or file that it met.
enum class SkipReason {
    Unreadable,   // a folder that could not be opened
    Vanished,     // gone, or no longer a regular file, between listing and use
    Changed,      // no longer the file that was compared
    PathTooLong,  // longer than the system takes
};

class RunHost {
public:
    virtual ~RunHost() = default;

    // The status label. An empty text clears it.
    virtual void setStatus(const std::string& text) = 0;
    virtual void setStatusLeftAligned(bool /*left*/) {}
    // A path being scanned; a window shortens it to fit the status label.
    virtual void showScanPath(const std::string& path) { setStatus(path); }
    // The progress bar (range 0..maximum, at position) and its percentage label ("42%").
    virtual void setProgress(std::int64_t /*position*/, std::int64_t /*maximum*/, const std::string& /*percentText*/) {}
    // Let pending window messages run; a window throttles this to a few times per 100 ms.
    virtual void processEvents() {}
    // A box with Yes and No; true for Yes.
    virtual bool askYesNo(BoxKind kind, const std::string& text) = 0;
    // A box with OK.
    virtual void showBox(BoxKind kind, const std::string& text) = 0;
    // Lines were appended to, or removed from, the result list.
    virtual void resultListChanged() {}
    // A folder or file the run passed over. The window says nothing of these; dopplix-cli names them.
    virtual void reportSkipped(SkipReason /*reason*/, const std::string& /*path*/) {}

    // The window side of a search run.
    virtual void lockWindow() {}
    virtual void unlockWindow(bool /*errorListShown*/) {}
    virtual void setStartCaption(const std::string& /*caption*/) {}
    virtual void uncheckShutdown() {}
    virtual void beep() {}
    virtual void restoreWindow() {}
    virtual void focusStart() {}
};

}  // namespace dopplix
