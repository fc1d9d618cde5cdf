// Result list storage and the rules by which a list's kind and blocks are recognised.
#include "engine/result_list.h"

namespace dopplix {

void ResultList::append(std::string line) {
    lines_.push_back(std::move(line));
    marks_.push_back(0);
}

void ResultList::appendBlock(const std::vector<std::string>& block) {
    append(std::string());
    for (const auto& l : block) append(l);
}

void ResultList::clear() {
    ++rebuilds_;
    lines_.clear();
    marks_.clear();
}

void ResultList::assign(std::vector<std::string> lines) {
    ++rebuilds_;
    lines_ = std::move(lines);
    marks_.assign(lines_.size(), 0);
}

void ResultList::compact(const std::vector<char>& keep) {
    ++rebuilds_;
    std::size_t out = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (!keep[i]) continue;
        if (out != i) {
            lines_[out] = std::move(lines_[i]);
            marks_[out] = marks_[i];
        }
        ++out;
    }
    lines_.resize(out);
    marks_.resize(out);
}

bool ResultList::isSearchResult(bool acceptReverse) const {
    if (lines_.empty()) return false;
    return lines_[0] == kSearchResultHeader || (acceptReverse && lines_[0] == kReverseModeHeader);
}

bool ResultList::isSingleFileList() const { return !lines_.empty() && lines_[0] == kSingleFileHeader; }

std::vector<Block> ResultList::blocks() const {
    std::vector<Block> out;
    for (std::size_t i = 1; i < lines_.size(); ++i) {
        if (!lines_[i].empty() && lines_[i - 1].empty()) {
            std::size_t j = i;
            while (j + 1 < lines_.size() && !lines_[j + 1].empty()) ++j;
            out.push_back({i, j});
            i = j;
        }
    }
    return out;
}

}  // namespace dopplix
