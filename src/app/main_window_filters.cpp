// TForm1: the three list filters and comparing marked entries again.
#include "app/main_window.h"

namespace dopplix {

void TForm1::FilterFix1Click() {}
void TForm1::Dateien1Click() {}
void TForm1::Verzeichnisse1Click() {}
void TForm1::CRCCheck1Click() {}
void TForm1::Vergleich2Click() {}

}  // namespace dopplix
