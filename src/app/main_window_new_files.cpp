// TForm1: the new-files check — opening its window, the first-show copy of the store, and the
// step of Start that collects the new files.
#include <QShowEvent>

#include "app/main_window.h"
#include "app/new_files.h"
#include "platform/prompts.h"
#include "platform/window_placement.h"
#include "tools/new_files_window.h"

namespace dopplix {

namespace {

// The store reaches the window once: afterwards the window's list is the one that counts.
void CopyStoreOnFirstShow(TForm1& main, TForm14& window) {
    if (!main.firstShow) return;
    window.list().assign(main.newFilesDirectories);
    window.showList();
    main.firstShow = false;
}

}  // namespace

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    CopyStoreOnFirstShow(*this, *form14_);
}

void TForm1::Incoming1Click() {
    if (runState_.searchRunning) return;
    setStatus("");
    PlaceBeside(form14_, this, QPoint(70, 10));
    CopyStoreOnFirstShow(*this, *form14_);
    // Entries the last closing took out of the search come back; their check marks do not.
    dirList_.enableAll();
    showDirectoryList();
    throttle_.processNow();
    form14_->exec();
    newFilesDirectories = form14_->list().paths();
    showDirectoryList();
}

bool TForm1::CollectNewFilesForStart() {
    // The walk lets events run; a second Start meanwhile would start a search inside it.
    if (collectingNewFiles_) return false;
    if (!form14_->newFilesMode()) return true;
    IncomingFiles.clear();
    struct Collecting {
        bool& flag;
        explicit Collecting(bool& f) : flag(f) { flag = true; }
        ~Collecting() { flag = false; }
    } collecting(collectingNewFiles_);
    IncomingFiles = CollectIncomingFiles(*this, form14_->list().checkedPaths());
    showPendingRunDisplay();
    if (!IncomingFiles.empty()) return true;
    CurrentPrompts().inform(this, BoxKind::Error, QString::fromUtf8(kNoNewFilesError));
    return false;
}

void TForm1::fillNewFilesInput(SearchRunInput& input) const {
    input.newFilesMode = form14_->newFilesMode();
    if (!input.newFilesMode) return;
    input.checkedNewFilesDirectories = form14_->list().checkedPaths();
    input.incomingFiles = IncomingFiles;
}

}  // namespace dopplix
