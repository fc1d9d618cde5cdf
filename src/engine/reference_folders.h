// Reference folders: folders whose files are the originals. A block made only of their files has
// nothing to clean and is not listed, and none of their files is ever marked, moved or deleted.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dopplix {

class ReferenceFolders {
public:
    ReferenceFolders() = default;
    // Empty texts are passed over; a trailing "/" does not matter.
    explicit ReferenceFolders(const std::vector<std::string>& folders);

    bool empty() const { return folders_.empty(); }
    // The same folders as given; what either has looked up does not count.
    bool operator==(const ReferenceFolders& other) const { return folders_ == other.folders_; }

    // The same folders, with nothing looked up yet: for an operation that deletes, moves or
    // replaces files, which must go by the folders as they are when it starts. Copies share what
    // was looked up, so that a run or an operation looks each folder up once.
    ReferenceFolders lookedUpAnew() const;

    // Whether the path lies below one of the folders. By whole components of its text: /a/b
    // covers /a/b/x and /a/b/c/x, never /a/bc/x, and not /a/b itself. And by identity: a folder
    // on the path's way (following links, as an act on the path would) that is one of the
    // reference folders, the same device and inode, so that a reference folder reached through a
    // bind mount or a link is covered under every name. A result line's folder text (ending in
    // "/") is covered when the files directly in it are. A path whose folders cannot be looked at
    // (gone, unreadable, holding "." or "..") is covered by its text only.
    bool covers(std::string_view path) const;
    // The same, except that a path whose folders cannot be looked at counts as covered: for the
    // code that would delete, move or replace the file, where passing it over keeps it.
    bool mightCover(std::string_view path) const;
    // Whether every path is covered: such a block of duplicates has nothing to clean. False for
    // no paths.
    bool coversAll(const std::vector<std::string>& paths) const;
    // Whether `folder` is one of the reference folders, under its text or another name of it.
    bool isOneOf(std::string_view folder) const;

private:
    enum class Answer : char { Covered, Outside, Unknown };
    struct Lookups;

    Answer answer(std::string_view path) const;

    std::vector<std::string> folders_;  // each ending in "/"
    // The identities of the folders and the answers for the folders met, one per folder text.
    std::shared_ptr<Lookups> lookups_;
};

}  // namespace dopplix
