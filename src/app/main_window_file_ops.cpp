// TForm1: moving and deleting the marked files, and the refresh pass in its frame.
#include "app/main_window.h"

#include <QListView>

#include "app/result_list_model.h"
#include "results/refresh_pass.h"

namespace dopplix {

void TForm1::Verschieben1Click() {}
void TForm1::Loeschen1Click() {}

void TForm1::RefreshFrame(const std::function<bool(std::size_t)>& remove) {
    setStatus("Liste aktualiesieren...");
    const int top = ListBox1->indexAt(QPoint(0, 0)).row();
    ListBox1->setUpdatesEnabled(false);
    RefreshPass(results_, remove);
    resultModel()->sync();
    if (top > 0 && top < resultModel()->rowCount())
        ListBox1->scrollTo(resultModel()->index(top), QAbstractItemView::PositionAtTop);
    ListBox1->setUpdatesEnabled(true);
    setStatus("");
    if (results_.size() <= 2) {
        results_.clear();
        resultModel()->sync();
    }
    UpdateResultScrollWidth();
}

}  // namespace dopplix
