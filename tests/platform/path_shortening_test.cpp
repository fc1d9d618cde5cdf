// Shortening paths for labels: folders give way first, then the name itself.
#include "platform/path_shortening.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace dopplix {
namespace {

// Widths are measured with the same metrics that ShortenPath gets, so the expectations don't
// depend on the installed font.
TEST(PathShortening, DropsLeadingFoldersBeforeTheName) {
    const QFontMetrics fm(QApplication::font());
    const QString path = "/home/user/music/archive/song.mp3";
    EXPECT_EQ(ShortenPath(path, fm, fm.horizontalAdvance(path)), path);

    const struct {
        QString expected;
    } cases[] = {{".../user/music/archive/song.mp3"}, {".../music/archive/song.mp3"}, {".../archive/song.mp3"},
                 {".../song.mp3"}};
    // Each width is exactly that of the expected text, so a fit with no pixel to spare must be
    // accepted and no further folder dropped.
    for (const auto& c : cases) {
        const int width = fm.horizontalAdvance(c.expected);
        EXPECT_EQ(ShortenPath(path, fm, width), c.expected);
    }
}

TEST(PathShortening, ElidesTheNameWhenNothingElseFits) {
    const QFontMetrics fm(QApplication::font());
    const QString path = "/a/b/a-very-long-file-name-that-does-not-fit.txt";
    const int width = fm.horizontalAdvance(".../a-very-long");
    const QString shortened = ShortenPath(path, fm, width);
    // The width was measured for "a-very-long" but only "a-very" is required, which leaves room
    // for the elision mark.
    EXPECT_TRUE(shortened.startsWith(".../a-very")) << shortened.toStdString();
    EXPECT_LE(fm.horizontalAdvance(shortened), width);

    // With no folder to drop, the name itself must give way; where it is cut is left open.
    const QString bare = "name-without-any-folder.txt";
    const QString elided = ShortenPath(bare, fm, fm.horizontalAdvance("name-with"));
    EXPECT_LE(fm.horizontalAdvance(elided), fm.horizontalAdvance("name-with"));
    EXPECT_NE(elided, bare);
}

}  // namespace
}  // namespace dopplix
