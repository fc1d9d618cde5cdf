// TForm1: opening the recovery window from "Tools" → "Recovery".
#include "app/main_window.h"
#include "tools/recovery_window.h"

namespace dopplix {

void TForm1::Restore1Click() {
    if (state_.runState.searchRunning) return;
    setStatus("");
    TForm7 window(this);
    window.exec();
}

}  // namespace dopplix
