// The help texts: the tree's titles and nesting, the data file's sections, and texts that speak
// of this program on Linux.
#include "tools/help_topics.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace dopplix {
namespace {

// The index is a topic's identity: the window's nodes, the texts and these tests all address it by
// number, so a topic inserted at 10 would move "Hinzufügen" to 11 and shift all that follow.
TEST(HelpTopics, TreeHasTheFixedTitlesAndNesting) {
    const auto& tree = HelpTree();
    // Fatal on purpose, as the spots below index the tree up to 55 without a bounds check.
    ASSERT_EQ(tree.size(), 56u);
    // Each node can only be one level deeper than the one before it.
    int previous = 0;
    for (const auto& node : tree) {
        // Only the way down is limited to one level. Going up may skip some, as from "Verknüpfung"
        // at depth 2 to the next topic at depth 0.
        EXPECT_LE(node.depth, previous + 1) << node.title;
        previous = node.depth;
    }
    struct Spot {
        int index, depth;
        const char* title;
    };
    const Spot spots[] = {
        {0, 0, "Was ist Dopplix?"},  {5, 1, "Drag & Drop"},    {6, 0, "Das Hauptmenü"},
        {10, 2, "Hinzufügen"},       {19, 3, "Dateiname"},     {22, 3, "CRC"},
        {27, 2, "Speichern"},        {29, 2, "Leere Verz."},   {33, 2, "Verknüpfung"},
        {34, 0, "Einzelne Dateien vergleichen"},               {35, 1, "Hinzufügen"},
        {37, 1, "Bearbeiten"},       {38, 1, "Vergleichen & Löschen"},
        {39, 0, "Ergebnisliste bearbeiten"},                   {43, 2, "Öffnen"},
        {46, 2, "Durch harte Links ersetzen"},                 {47, 2, "Durch Reflinks ersetzen"},
        {49, 2, "Vergleich"},        {50, 2, "Explorer"},      {51, 0, "Weiteres"},
        {55, 1, "Mp3-Support"},
    };
    for (const auto& spot : spots) {
        // Wrapping the expected title in std::string makes this a comparison of contents, not of
        // pointers.
        EXPECT_EQ(tree[spot.index].title, std::string(spot.title)) << spot.index;
        EXPECT_EQ(tree[spot.index].depth, spot.depth) << spot.index;
    }
    // Top-level topics, in order.
    std::vector<std::string> top;
    for (const auto& node : tree)
        if (node.depth == 0) top.push_back(node.title);
    EXPECT_EQ(top, (std::vector<std::string>{"Was ist Dopplix?", "Schnellstart", "Die Programmoberfläche",
                                             "Verzeichnisse hinzufügen", "Das Hauptmenü",
                                             "Einzelne Dateien vergleichen", "Ergebnisliste bearbeiten",
                                             "Weiteres"}));
}

TEST(HelpTopics, DataFileHasOneSectionPerNodeUnderItsTitle) {
    const auto parsed = ParseHelpTopics(HelpTopicsData());
    // The message dereferences the error only when the assertion fails, which is when there is
    // one.
    ASSERT_FALSE(parsed.error) << *parsed.error;
    ASSERT_EQ(parsed.sections.size(), 56u);
    for (std::size_t i = 0; i < parsed.sections.size(); ++i) {
        // Ids must run 0, 1, 2 without gaps or swaps, so that a section's position is also its
        // node's index in the tree.
        EXPECT_EQ(parsed.sections[i].id, static_cast<int>(i));
        EXPECT_EQ(parsed.sections[i].title, HelpTree()[i].title) << i;
    }
}

TEST(HelpTopics, EveryTextIsPresentAndSpeaksOfLinux) {
    const auto& texts = HelpTexts();
    ASSERT_EQ(texts.size(), 56u);
    const char* windowsOnly[] = {"Windows", "Papierkorb des", "C:\\", ".lnk", "Registry", "Startmenü", "Start-Menü",
                                 "Desktop-Verknüpfung", "Laufwerk C", "\\\\", ".exe", "Arbeitsplatz",
                                 "Systemsteuerung", "Doppelpunkt"};
    // The program's own captions "Explorer" and "Verknüpfung" may be named, but only as captions.
    const std::string captionsOnly[] = {"Explorer", "Verknüpfung"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The size counts bytes, so an umlaut in UTF-8 counts as two. A text needs at least 21.
        EXPECT_GT(texts[i].size(), 20u) << "text " << i << " is empty or a stub";
        // A plain, case-sensitive search inside words too: ".exe" is found in any file name that
        // ends that way.
        for (const char* word : windowsOnly) EXPECT_EQ(texts[i].find(word), std::string::npos) << i << ": " << word;
        // Each occurrence needs a quote directly before and after it: "Verknüpfung" in quotes
        // passes, while "Verknüpfungen" fails even in quotes. The test for at > 0 guards the look
        // at the byte before, and at the very end of a text compare() sees an empty piece and
        // fails.
        for (const std::string& word : captionsOnly)
            for (auto at = texts[i].find(word); at != std::string::npos; at = texts[i].find(word, at + 1))
                EXPECT_TRUE(at > 0 && texts[i][at - 1] == '"' && texts[i].compare(at + word.size(), 1, "\"") == 0)
                    << i << ": " << word << " outside quotes";
    }
    // Same title, different branch, different text.
    EXPECT_NE(texts[10], texts[35]);
    EXPECT_NE(texts[11], texts[37]);
    EXPECT_NE(texts[18], texts[49]);
    // A set drops duplicates, so equal sizes mean that no two topics share a text.
    EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), texts.size());
    // The settings file as this program places it, and the trash and file manager.
    EXPECT_NE(texts[27].find("dopplix.ini"), std::string::npos);
    EXPECT_NE(texts[27].find("~/.config/dopplix/"), std::string::npos);
    EXPECT_NE(texts[45].find("Papierkorb"), std::string::npos);
    EXPECT_NE(texts[50].find("Dateimanager"), std::string::npos);
    EXPECT_NE(texts[33].find(".desktop"), std::string::npos);
}

TEST(HelpTopics, ParserKeepsParagraphsAndRejectsBadHeaders) {
    const auto parsed = ParseHelpTopics(
        "# comment\r\n\n== 0 Eins\r\n\nerste Zeile\r\n\nzweiter Absatz\n\n\n== 1 Zwei Worte\nText\n== 2 Leer\n");
    ASSERT_FALSE(parsed.error);
    ASSERT_EQ(parsed.sections.size(), 3u);
    // Blank lines around a section's text go, the one between its paragraphs stays, and the
    // carriage returns of the input are gone.
    EXPECT_EQ(parsed.sections[0].text, "erste Zeile\n\nzweiter Absatz");
    EXPECT_EQ(parsed.sections[1].title, "Zwei Worte");
    EXPECT_EQ(parsed.sections[1].text, "Text");
    // A header without a body is a valid section with an empty text, not an error.
    EXPECT_EQ(parsed.sections[2].text, "");

    // In turn: an id that is no number, a header without a title, a negative id, and text before
    // the first header.
    for (const char* bad : {"== x Titel\nText\n", "== 3\nText\n", "== -1 Titel\n", "Text ohne Kopf\n== 0 A\n"}) {
        const auto result = ParseHelpTopics(bad);
        EXPECT_TRUE(result.error) << bad;
    }
}

}  // namespace
}  // namespace dopplix
