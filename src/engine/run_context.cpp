// Cancel poll, progress step and the access-denied list of a search run.
#include "engine/run_context.h"

#include "engine/file_access.h"

namespace dopplix {

void RunContext::pollCancel(bool uncheckShutdownOnYes) {
    if (!flags_.cancelRequested) return;
    host_.processEvents();
    if (host_.askYesNo(BoxKind::Plain, "Vergleich abbrechen?")) {
        flags_.cancelled = true;
        if (uncheckShutdownOnYes) host_.uncheckShutdown();
    } else {
        flags_.cancelled = false;
    }
    flags_.cancelRequested = false;
    host_.processEvents();
}

int RoundedPercent(std::int64_t done, std::int64_t total) {
    if (total <= 0) return 0;
    return static_cast<int>((done * 200 + total) / (2 * total));
}

void RunContext::progressStep(std::int64_t done, std::int64_t total) {
    std::int64_t step = total / 200;
    if (step == 0) step = 1;
    if (done % step != 0 && done != total) return;
    host_.setProgress(done, total, std::to_string(RoundedPercent(done, total)) + "%");
}

void RunContext::appendBlock(const std::vector<std::string>& block) {
    results_.appendBlock(block);
    duplicateCount += static_cast<std::int64_t>(block.size());
    host_.resultListChanged();
}

void RunContext::appendBlock(const FileList& files, const std::vector<std::int32_t>& members) {
    if (numberedFiles_ != &files || numberedRebuilds_ != results_.rebuildCount()) {
        folderNumbers_.clear();
        numberedFiles_ = &files;
        numberedRebuilds_ = results_.rebuildCount();
    }
    results_.append(std::string_view());
    for (std::int32_t m : members) {
        const auto i = static_cast<std::size_t>(m);
        const std::uint32_t f = files.folderOf(i);
        const std::string_view name = files.name(i);
        const std::string& folder = files.folder(f);
        // The shortcut holds for a plain name after a folder ending in "/" (a list's names never
        // hold one).
        if (folder.empty() || folder.back() != '/') {
            results_.append(folder, name);
            continue;
        }
        if (f >= folderNumbers_.size()) folderNumbers_.resize(files.folderCount(), 0);
        std::uint32_t& number = folderNumbers_[f];
        if (number == 0) number = results_.folderNumber(folder);
        results_.appendInFolder(number, name);
    }
    duplicateCount += static_cast<std::int64_t>(members.size());
    host_.resultListChanged();
}

void RunContext::appendCheckedBlock(const std::vector<BlockMember>& members, bool needsIncoming) {
    std::vector<std::string> block;
    block.reserve(members.size());
    bool anyIncoming = false;
    for (const BlockMember& m : members) {
        switch (CheckStillSame(*m.path, m.stamp)) {
            case FileCheck::Same:
                block.push_back(*m.path);
                anyIncoming |= m.incoming;
                break;
            case FileCheck::Vanished: host_.reportSkipped(SkipReason::Vanished, *m.path); break;
            case FileCheck::Changed: host_.reportSkipped(SkipReason::Changed, *m.path); break;
            case FileCheck::PathTooLong: host_.reportSkipped(SkipReason::PathTooLong, *m.path); break;
        }
    }
    if (block.size() < 2 || (needsIncoming && !anyIncoming)) return;
    appendBlock(block);
}

void RunContext::addAccessDenied(const std::string& path) {
    if (accessDeniedSet_.insert(path).second) accessDenied_.push_back(path);
}

void RunContext::replaceAccessDenied(std::vector<std::string> paths) {
    clearAccessDenied();
    for (auto& p : paths) addAccessDenied(p);
}

void RunContext::clearAccessDenied() {
    accessDenied_.clear();
    accessDeniedSet_.clear();
}

}  // namespace dopplix
