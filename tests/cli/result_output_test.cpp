// The JSON output's paths: exact where they are UTF-8, and lossless where they are not.
#include "cli/result_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/duplicate_block.h"
#include "engine/result_list.h"

namespace dopplix {
namespace {

// A member as the run lists it: with the facts of a look at it (links > 0), or with none.
BlockFile Member(std::string path, std::int64_t size = 0, std::uint64_t links = 0) {
    BlockFile file;
    file.path = std::move(path);
    file.size = size;
    file.linkCount = links;
    return file;
}

TEST(ResultOutput, JsonPathsKeepEveryByte) {
    struct Case {
        std::string_view path;
        std::string_view json;
    };
    const Case cases[] = {
        {"/a b/Ölbild.jpg", R"("path":"/a b/Ölbild.jpg")"},
        {"/q\"uote\\back\tslash\x01\x1f\x7f", R"("path":"/q\"uote\\back\u0009slash\u0001\u001f)" "\x7f\""},
        {"/\xff", "\"path\":\"/\xEF\xBF\xBD\",\"path_bytes\":\"L/8=\""},
        // A lone continuation byte, an overlong "/", a UTF-16 surrogate, a sequence cut short at
        // the end, and a code point beyond U+10FFFF: each byte that is no part of valid UTF-8
        // stands for itself.
        {"\x80", "\"path\":\"\xEF\xBF\xBD\",\"path_bytes\":\"gA==\""},
        {"\xC0\xAF", "\"path\":\"\xEF\xBF\xBD\xEF\xBF\xBD\",\"path_bytes\":\"wK8=\""},
        {"\xED\xA0\x80", "\"path\":\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\",\"path_bytes\":\"7aCA\""},
        {"a\xE2\x82", "\"path\":\"a\xEF\xBF\xBD\xEF\xBF\xBD\",\"path_bytes\":\"YeKC\""},
        {"\xF4\x90\x80\x80", "\"path\":\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\",\"path_bytes\":\"9JCAgA==\""},
        // The highest code point and the first ones of each length are UTF-8.
        {"\xF4\x8F\xBF\xBF\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", "\"path\":\"\xF4\x8F\xBF\xBF\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80\""},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendJsonPath(out, c.path);
        EXPECT_EQ(out, c.json);
    }
}

TEST(ResultOutput, Base64AsRfc4648) {
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string_view("\xff\xfe\0", 3), "//4A"},
    };
    for (const auto& [bytes, text] : vectors) EXPECT_EQ(Base64(std::string(bytes.data(), bytes.size())), text);
}

// Whatever moment the program is ended at, the JSON document written so far and the tail that
// the interrupt handler adds make one whole document: before the first block, between blocks,
// and after the end (no tail at all then). The NUL output has whole blocks only.
TEST(ResultOutput, JsonDocumentWholeAtEveryStop) {
    // Blocks of files gone before they were listed: the run kept no facts of them.
    const auto blockOf = [](std::vector<std::string> paths) {
        DuplicateBlock block;
        for (auto& path : paths) block.members.push_back(Member(std::move(path)));
        return block;
    };
    const DuplicateBlock blocks[] = {blockOf({"/a/x", "/b/x"}), blockOf({"/a/y", "/b/\xff"}),
                                     blockOf({"/a/z", "/b/z", "/c/z"})};
    std::string written;
    auto json = MakeJsonOutput([&](std::string_view text) { written += text; }, {{"size", "content"}, true});
    EXPECT_EQ(UnfinishedJsonTail(), nullptr);
    json->begin();
    std::vector<std::string> stops{written + UnfinishedJsonTail()};
    json->add(blocks[0]);
    stops.push_back(written + UnfinishedJsonTail());
    json->add(blocks[1]);
    json->add(blocks[2]);
    stops.push_back(written + UnfinishedJsonTail());
    json->finish(true);
    EXPECT_EQ(UnfinishedJsonTail(), nullptr);
    json->finish(false);  // once only

    const std::string block = R"({"criteria":["size","content"],"compared_byte_by_byte":true,"files":[)";
    const std::string x = block + R"({"path":"/a/x","size":null},{"path":"/b/x","size":null}]})";
    const std::string y = block + "{\"path\":\"/a/y\",\"size\":null},{\"path\":\"/b/\xEF\xBF\xBD\","
                                  "\"path_bytes\":\"L2Iv/w==\",\"size\":null}]}";
    const std::string z =
        block + R"({"path":"/a/z","size":null},{"path":"/b/z","size":null},{"path":"/c/z","size":null}]})";
    EXPECT_EQ(stops[0], "{\"blocks\":[],\"complete\":false}\n");
    EXPECT_EQ(stops[1], "{\"blocks\":[\n" + x + "\n],\"complete\":false}\n");
    EXPECT_EQ(stops[2], "{\"blocks\":[\n" + x + ",\n" + y + ",\n" + z + "\n],\"complete\":false}\n");
    EXPECT_EQ(written, "{\"blocks\":[\n" + x + ",\n" + y + ",\n" + z + "\n],\"complete\":true}\n");

    std::string nul;
    auto null = MakeNullOutput([&](std::string_view text) { nul += text; });
    for (const DuplicateBlock& block : blocks) null->add(block);
    EXPECT_EQ(nul, std::string("/a/x\0/b/x\0\0/a/y\0/b/\xff\0\0/a/z\0/b/z\0/c/z\0\0", 38));
}

// The plain output writes the header once, before the first block; the JSON output takes each
// member's size from what the run saw, an empty file's too, and null only where it saw nothing.
TEST(ResultOutput, BlocksAsListedWithTheSizesTheRunSaw) {
    DuplicateBlock empty;
    empty.members = {Member("/a/e", 0, 1), Member("/b/e", 0, 2)};
    DuplicateBlock gone;
    gone.members = {Member("/a/g", 7, 1), Member("/b/g")};

    std::string plain;
    auto output = MakePlainOutput([&](std::string_view text) { plain += text; });
    output->add(empty);
    output->add(gone);
    EXPECT_EQ(plain, std::string(kSearchResultHeader) + "\n\n/a/e\n/b/e\n\n/a/g\n/b/g\n");

    std::string json;
    auto jsonOutput = MakeJsonOutput([&](std::string_view text) { json += text; }, {{"size"}, false});
    jsonOutput->begin();
    jsonOutput->add(empty);
    jsonOutput->add(gone);
    jsonOutput->finish(true);
    const std::string head = R"({"criteria":["size"],"compared_byte_by_byte":false,"files":[)";
    EXPECT_EQ(json, "{\"blocks\":[\n" + head + R"({"path":"/a/e","size":0},{"path":"/b/e","size":0}]},)" "\n" +
                        head + R"({"path":"/a/g","size":7},{"path":"/b/g","size":null}]})" "\n],\"complete\":true}\n");
}

}  // namespace
}  // namespace dopplix
