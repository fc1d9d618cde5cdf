// The seven comparators: turn the run's file list into duplicate blocks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/file_list.h"
#include "engine/run_context.h"
#include "engine/search_settings.h"

namespace dopplix {

// Name key: the name after the last "/", ASCII letters upper-cased; without spaces when
// similarNames is on; without the part from the last "." when ignoreType is on.
std::string NameKey(std::string_view path, bool similarNames, bool ignoreType);

// Runs the comparator `kind` (not None, not Mp3Audio) over `fileList`, which it consumes.
// Blocks are appended to ctx.results() one at a time in the order the comparator defines;
// ctx.duplicateCount counts their lines. A failure is reported as "Fehler beim Vergleich (CodeN)".
void RunComparator(ComparatorKind kind, RunContext& ctx, FileList& fileList);
// With hardLinksAsOneFile: keeps one name of each file that the list names several times
// (hard links), as RunComparator does before it compares. For the MP3 comparison, which takes paths.
void KeepOneNamePerFile(RunContext& ctx, FileList& fileList);
// The same over paths (tests and callers with a list of their own).
void RunComparator(ComparatorKind kind, RunContext& ctx, std::vector<std::string>& fileList);

}  // namespace dopplix
