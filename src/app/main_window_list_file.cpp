// TForm1: exporting the result list to a file and importing it again.
#include "app/main_window.h"

namespace dopplix {

void TForm1::Importieren1Click() {}
void TForm1::Exportieren1Click() {}

}  // namespace dopplix
