// The new-files check's steps on the shared state.
#include "app/app_state.h"

namespace dopplix {

void NewFilesState::copyStoreOnce() {
    if (storeCopied) return;
    list.assign(directoryStore);
    storeCopied = true;
}

void TakeNewFilesOutOfSearch(AppState& state) {
    if (!state.newFiles.mode) return;
    DirectoryList& dirs = state.directoryList;
    for (std::size_t row : RowsToTakeOutOfSearch(state.newFiles.list.checkedPaths(), dirs.entries(),
                                                 state.settings.ExcludedDirs))
        dirs.takeOutOfSearch(row);
}

}  // namespace dopplix
