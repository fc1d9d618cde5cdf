// TForm1: opening the help window and the about box from "Info".
#include "app/main_window.h"
#include "tools/about_dialog.h"
#include "tools/help_window.h"

namespace dopplix {

void TForm1::Hilfe1Click() {
    if (state_.runState.searchRunning) return;
    // The window deletes itself on closing; the menu entry is off while it is open.
    auto* help = new TForm3(this, Hilfe1);
    help->show();
}

void TForm1::ueber1Click() {
    if (state_.runState.searchRunning) return;
    TForm4 about(this);
    about.exec();
}

}  // namespace dopplix
