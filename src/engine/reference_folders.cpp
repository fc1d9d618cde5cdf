// The test of a path against the reference folders: by the components of its text, and by the
// identity of the folders on its way, each looked up once.
#include "engine/reference_folders.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace dopplix {

namespace {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The folder above `folder` (absolute, no trailing "/" but for the root itself).
std::string_view Parent(std::string_view folder) {
    const std::size_t slash = folder.rfind('/');
    return slash == 0 ? std::string_view("/") : folder.substr(0, slash);
}

// Whether the path holds a "." or ".." component, or is not absolute: its text then says nothing
// certain about the folders on its way.
bool IsPlainAbsolute(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    for (std::size_t at = 1; at <= path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view component = path.substr(at, end - at);
        if (component == "." || component == "..") return false;
        at = end + 1;
    }
    return true;
}

}  // namespace

struct ReferenceFolders::Lookups {
    std::mutex mutex;
    bool identified = false;
    std::vector<std::pair<dev_t, ino_t>> identities;  // of the reference folders that are there
    std::unordered_map<std::string, Answer, TextHash, std::equal_to<>> answers;  // per folder met

    // Looked up when first needed, not when the folders are given: a list that never asks costs
    // no look at the disk.
    void identify(const std::vector<std::string>& folders) {
        if (identified) return;
        identified = true;
        for (const std::string& f : folders) {
            const std::string folder = f.size() > 1 ? f.substr(0, f.size() - 1) : f;
            struct stat st;
            // As the user named it, through links: the folder they meant.
            if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) identities.emplace_back(st.st_dev, st.st_ino);
        }
    }
    bool isReference(const struct stat& st) const {
        return S_ISDIR(st.st_mode) &&
               std::find(identities.begin(), identities.end(), std::pair(st.st_dev, st.st_ino)) != identities.end();
    }
};

ReferenceFolders::ReferenceFolders(const std::vector<std::string>& folders) {
    for (const auto& f : folders) {
        if (f.empty()) continue;
        std::string folder = f;
        while (folder.size() > 1 && folder.ends_with("//")) folder.pop_back();
        if (!folder.ends_with('/')) folder += '/';
        if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(std::move(folder));
    }
    if (!folders_.empty()) lookups_ = std::make_shared<Lookups>();
}

ReferenceFolders ReferenceFolders::lookedUpAnew() const { return ReferenceFolders(folders_); }

ReferenceFolders::Answer ReferenceFolders::answer(std::string_view path) const {
    if (folders_.empty()) return Answer::Outside;
    // With the "/" kept at the end of each folder, a prefix test is a test by whole components.
    if (std::any_of(folders_.begin(), folders_.end(), [&](const std::string& f) { return path.starts_with(f); }))
        return Answer::Covered;
    if (!IsPlainAbsolute(path)) return Answer::Unknown;
    const std::size_t slash = path.rfind('/');
    std::string_view folder = slash == 0 ? std::string_view("/") : path.substr(0, slash);

    std::lock_guard lock(lookups_->mutex);
    lookups_->identify(folders_);
    auto& answers = lookups_->answers;
    // Up to the nearest folder answered before, then down again: each folder of a list is looked
    // at once, however many lines it holds, and a folder below a covered one not at all.
    std::vector<std::string_view> unanswered;
    Answer above = Answer::Outside;
    for (;;) {
        if (const auto it = answers.find(folder); it != answers.end()) {
            above = it->second;
            break;
        }
        unanswered.push_back(folder);
        if (folder == "/") break;
        folder = Parent(folder);
    }
    for (auto it = unanswered.rbegin(); it != unanswered.rend(); ++it) {
        Answer here = above;
        if (above != Answer::Covered) {
            struct stat st;
            if (::stat(std::string(*it).c_str(), &st) != 0) here = Answer::Unknown;
            else if (lookups_->isReference(st)) here = Answer::Covered;
        }
        answers.emplace(std::string(*it), here);
        above = here;
    }
    return above;
}

bool ReferenceFolders::covers(std::string_view path) const { return answer(path) == Answer::Covered; }

bool ReferenceFolders::mightCover(std::string_view path) const { return answer(path) != Answer::Outside; }

bool ReferenceFolders::coversAll(const std::vector<std::string>& paths) const {
    if (folders_.empty() || paths.empty()) return false;
    return std::all_of(paths.begin(), paths.end(), [&](const std::string& p) { return covers(p); });
}

bool ReferenceFolders::isOneOf(std::string_view folder) const {
    if (folders_.empty() || folder.empty()) return false;
    std::string text(folder);
    while (text.size() > 1 && text.ends_with("//")) text.pop_back();
    if (!text.ends_with('/')) text += '/';
    if (std::find(folders_.begin(), folders_.end(), text) != folders_.end()) return true;
    struct stat st;
    if (::stat(std::string(folder).c_str(), &st) != 0) return false;
    std::lock_guard lock(lookups_->mutex);
    lookups_->identify(folders_);
    return lookups_->isReference(st);
}

}  // namespace dopplix
