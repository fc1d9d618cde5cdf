// The end of a search run as dopplix-cli sums it up on standard error.
#pragma once

#include "cli/cli_messages.h"
#include "engine/result_list.h"
#include "engine/search_run.h"

namespace dopplix {

// The summary of a run that took place (neither refused nor failed) and printed `results`;
// `interrupted`: Ctrl+C was pressed. Each copy's size is looked up now, once.
RunSummary SummaryOfRun(const RunReport& report, const ResultList& results, bool interrupted);

// Its lines on standard error.
void PrintRunSummary(const RunSummary& summary);

}  // namespace dopplix
