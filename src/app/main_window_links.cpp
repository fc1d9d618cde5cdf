// TForm1: Tools, "Verknüpfung" opens the Link-Manager.
#include "app/main_window.h"
#include "platform/window_placement.h"
#include "tools/link_manager_window.h"

namespace dopplix {

void TForm1::Link1Click() {
    if (state_.runState.searchRunning) return;
    setStatus("");
    // A fresh window every time, reading the folders as they are now.
    TForm6 window(this);
    PlaceBeside(&window, this, QPoint(120, 10));
    window.exec();
}

}  // namespace dopplix
