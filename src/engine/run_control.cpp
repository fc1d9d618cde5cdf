// The cancel question and the progress step of a search run.
#include "engine/run_control.h"

namespace dopplix {

void RunControl::pollCancel(bool duringMp3) {
    if (!flags_.cancelRequested) return;
    host_.checkpoint();
    RunQuestion question;
    question.kind = RunQuestion::Kind::CancelRun;
    question.duringMp3 = duringMp3;
    flags_.cancelled = host_.ask(question);
    flags_.cancelRequested = false;
    host_.checkpoint();
}

void RunControl::progressStep(std::int64_t done, std::int64_t total) {
    std::int64_t step = total / 200;
    if (step == 0) step = 1;
    if (done % step != 0 && done != total) return;
    host_.setProgress(done, total);
}

}  // namespace dopplix
