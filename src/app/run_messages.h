// The texts of a search run, for every front end: what the window shows in its status line and
// boxes and what dopplix-cli prints, from the typed steps, questions and notices of the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/run_host.h"

namespace dopplix {

struct BoxText {
    BoxKind kind = BoxKind::Plain;
    std::string text;
};

// The status line.
std::string StepText(RunStep step);
std::string ReadProgressText(const ReadProgress& progress);
// "Zeit: ..." for an elapsed time in milliseconds.
std::string ElapsedTimeText(std::int64_t ms);

// The percentage beside the progress bar: position × 100 / maximum, rounded to the nearest
// whole number, with "%".
int RoundedPercent(std::int64_t done, std::int64_t total);
std::string PercentText(std::int64_t position, std::int64_t maximum);

// The boxes.
BoxText QuestionBox(const RunQuestion& question);
BoxText NoticeBox(const RunNotice& notice);
// The body of the summary box; `foundCount` below 0 stands for a count not known (an import).
std::string SummaryText(std::int64_t duplicateCount, std::int64_t foundCount);
// The question of the access report for files that could not be opened and names that hold a
// line break.
std::string AccessReportQuestion(std::size_t denied, std::size_t unlistable = 0);

// The warning of every window that takes paths, when one holds a line break (HasLineBreak).
extern const char* const kLineBreakWarning;

}  // namespace dopplix
