// TForm1: marking result lines, their keys, the word search and marking first or last duplicates.
#include "app/main_window.h"

namespace dopplix {

void TForm1::Liste1Click() {}
void TForm1::Suche1Click() {}
void TForm1::Oeffnen1Click() {}
void TForm1::Explorer1Click() {}

}  // namespace dopplix
