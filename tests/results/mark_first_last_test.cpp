// Marking the first or last duplicates of every block.
#include "results/mark_first_last.h"

#include <gtest/gtest.h>


namespace dopplix {
namespace {

std::vector<std::size_t> Marked(const ResultList& list) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list.marked(i)) out.push_back(i);
    return out;
}

TEST(MarkDuplicates, LastOrFirstOfEveryBlockRegisteredTopDown) {
    using V = std::vector<std::size_t>;
    const std::vector<std::string> lines = {"H", "", "A1", "A2", "A3", "", "B1", "B2"};
    for (auto [which, expected] : {std::pair{DuplicateMarking::Last, V{3, 4, 7}},
                                   std::pair{DuplicateMarking::First, V{2, 3, 6}}}) {
        ResultList list;
        list.assign(lines);
        MarkBookkeeping marks;
        marks.reset(list.size(), true);
        MarkDuplicates(list, marks, which);
        EXPECT_EQ(Marked(list), expected);
        EXPECT_EQ(marks.order(), expected);
    }
}

TEST(MarkDuplicates, ReplacesRegisteredMarksAndKeepsUnregisteredOnes) {
    ResultList list;
    list.assign({"H", "", "A1", "A2", "", "B1", "B2", "B3"});
    MarkBookkeeping marks;
    marks.reset(list.size(), true);
    list.setMarked(5, true);  // registered: goes
    marks.registerMark(5);
    list.setMarked(2, true);  // set by Ctrl+M, not registered: stays
    MarkDuplicates(list, marks, DuplicateMarking::Last);
    EXPECT_EQ(Marked(list), (std::vector<std::size_t>{2, 3, 6, 7}));
    // Passing over an existing mark must not register it, or the next run would clear it.
    EXPECT_FALSE(marks.isRegistered(2));

    ResultList one;
    one.assign({"H"});
    MarkDuplicates(one, marks, DuplicateMarking::First);
    EXPECT_EQ(Marked(one), std::vector<std::size_t>{});
}

TEST(MarkDuplicates, SingleFileListIsOneBlockFromLineTwo) {
    ResultList list;
    list.assign({std::string(kSingleFileHeader), "", "/f1", "/f2", "/f3"});
    // Without a reset the bookkeeping has no room for any line, so marking has to work even where
    // nothing can be registered.
    MarkBookkeeping marks;  // single files have no slots
    MarkDuplicates(list, marks, DuplicateMarking::First);
    EXPECT_EQ(Marked(list), (std::vector<std::size_t>{2, 3}));
}

}  // namespace
}  // namespace dopplix
