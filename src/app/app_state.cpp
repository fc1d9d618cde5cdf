// The shared state's steps: the reference folders' hold on the result list, and the new-files check.
#include "app/app_state.h"

namespace dopplix {

void NewFilesState::copyStoreOnce() {
    if (storeCopied) return;
    list.assign(directoryStore);
    storeCopied = true;
}

bool AppState::applyReferenceFolders() {
    const ReferenceFolders now(directoryList.referenceFolders());
    if (now == results.protection()) return false;
    results.setProtection(now);
    return true;
}

void TakeNewFilesOutOfSearch(AppState& state) {
    if (!state.newFiles.mode) return;
    DirectoryList& dirs = state.directoryList;
    for (std::size_t row : RowsToTakeOutOfSearch(state.newFiles.list.checkedPaths(), dirs.entries(),
                                                 state.settings.excludedDirs))
        dirs.takeOutOfSearch(row);
}

}  // namespace dopplix
