// The help window's topics: the fixed tree of titles and the texts, which live in
// help_topics.txt (one section per node) and are compiled in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dopplix {

struct HelpNode {
    int depth;  // 0 for a top-level topic
    const char* title;
};

// The 56 nodes in depth-first order; a node's index is the number of its text.
const std::vector<HelpNode>& HelpTree();

struct HelpSection {
    int id = -1;
    std::string title;  // as written in the section header, for the reader of the file
    std::string text;
};

struct HelpParseResult {
    std::vector<HelpSection> sections;  // in file order
    std::optional<std::string> error;   // the first line the parser could not accept
};

// Sections start with a line "== <id> <title>"; the lines up to the next header are the text,
// with leading and trailing blank lines dropped. Lines starting with "#" before the first
// section are comments.
HelpParseResult ParseHelpTopics(std::string_view data);

// The compiled-in help file as written.
std::string_view HelpTopicsData();

// The text of every node, indexed like HelpTree(); a node without a section gets an empty text.
const std::vector<std::string>& HelpTexts();

}  // namespace dopplix
