// TForm1: Tools, "Leere Verzeichnisse" opens the empty folders and files window.
#include "app/main_window.h"
#include "platform/window_placement.h"
#include "tools/empty_entries_window.h"

namespace dopplix {

void TForm1::EmptyFolder1Click() {
    if (state_.runState.searchRunning) return;
    setStatus("");
    // A fresh window every time: nothing of an earlier use carries over.
    TForm9 window(this);
    PlaceBeside(&window, this, QPoint(120, 10));
    window.exec();
}

}  // namespace dopplix
