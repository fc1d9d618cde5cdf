// The shell completions of dopplix-cli: bash completes every option, and folders or files where
// the option expects one, as an interactive shell would ask it; zsh's script names the same options.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace dopplix {
namespace {

using test_support::TempDir;

struct Result {
    int status = -1;
    std::string out;
};

// Runs `script` with bash in `folder`, with the bash completion loaded.
Result Bash(const TempDir& dir, const std::string& folder, const std::string& script) {
    const std::string file = dir.write(".script", "cd \"$1\" || exit 99\nsource '" DOPPLIX_BASH_COMPLETION "' || exit 98\n" + script);
    FILE* pipe = ::popen(("LC_ALL=C.UTF-8 bash " + file + " '" + folder + "' 2>&1").c_str(), "r");
    Result r;
    if (!pipe) return r;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    const int ws = ::pclose(pipe);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return r;
}

// What the completion offers for the command line `words`, whose last word is being completed:
// COMPREPLY, one entry a line, sorted.
std::vector<std::string> Complete(const TempDir& dir, const std::string& folder, const std::vector<std::string>& words) {
    std::string script = "COMP_WORDS=(";
    for (const auto& w : words) {
        std::string quoted = "'";
        for (char c : w) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        script += quoted + "' ";
    }
    script += ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n_dopplix_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    const Result r = Bash(dir, folder, script);
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::set<std::string> LongOptions(const std::string& text) {
    std::set<std::string> options;
    static const std::regex option("--[a-z0-9][a-z0-9-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    return options;
}

using test_support::ReadAll;

TEST(ShellCompletion, BashCompletesOptionsFoldersAndFiles) {
    TempDir dir;
    const std::string here = dir.mkdir("here");
    dir.mkdir("here/my dir");
    dir.mkdir("here/Ölbild");
    dir.write("here/liste.txt", "x");

    const Result loaded = Bash(dir, here, "complete -p dopplix-cli");
    EXPECT_EQ(loaded.status, 0);
    EXPECT_EQ(loaded.out, "complete -F _dopplix_cli dopplix-cli\n");

    using Lines = std::vector<std::string>;
    const Lines folders{"my dir", "Ölbild"};
    struct Case {
        std::vector<std::string> words;
        Lines offered;
    };
    const Case cases[] = {
        {{"dopplix-cli", "--ex"}, {"--exclude", "--exclude-dir", "--export"}},
        {{"dopplix-cli", "-b", "--ver"}, {"--version"}},
        // Directory arguments and the options that take a folder: folders only.
        {{"dopplix-cli", ""}, folders},
        {{"dopplix-cli", "-X", ""}, folders},
        {{"dopplix-cli", "--new", "Ö"}, {"Ölbild"}},
        {{"dopplix-cli", "--empty-folders", "my\\ d"}, {"my dir"}},
        {{"dopplix-cli", "--empty-files", "'my d"}, {"my dir"}},
        // --option=value, which bash splits at "=".
        {{"dopplix-cli", "--exclude-dir", "="}, folders},
        {{"dopplix-cli", "--exclude-dir", "=", "my"}, {"my dir"}},
        // The options that take a file: files and folders.
        {{"dopplix-cli", "-o", ""}, {"liste.txt", "my dir", "Ölbild"}},
        {{"dopplix-cli", "--check-list", "li"}, {"liste.txt"}},
        {{"dopplix-cli", "--format", ""}, {"json", "plain"}},
        {{"dopplix-cli", "-i", ""}, {}},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& w : c.words) line += w + " ";
        EXPECT_EQ(Complete(dir, here, c.words), c.offered) << line;
    }
}

// Both scripts offer exactly the options that dopplix-cli --help names.
TEST(ShellCompletion, ScriptsKnowEveryOption) {
    TempDir dir;
    FILE* pipe = ::popen("LC_ALL=C " DOPPLIX_CLI_PATH " --help", "r");
    ASSERT_NE(pipe, nullptr);
    std::string help;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) help.append(buffer, n);
    ASSERT_EQ(::pclose(pipe), 0);
    const std::set<std::string> options = LongOptions(help);
    ASSERT_GT(options.size(), 20u);

    std::set<std::string> shortOptions;
    static const std::regex shortOption(R"(\n  (-[A-Za-z0-9]), --)");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), shortOption); it != std::sregex_iterator(); ++it)
        shortOptions.insert((*it)[1].str());
    std::vector<std::string> all(options.begin(), options.end());
    all.insert(all.end(), shortOptions.begin(), shortOptions.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(Complete(dir, dir.path(), {"dopplix-cli", "-"}), all);

    EXPECT_EQ(LongOptions(ReadAll(DOPPLIX_ZSH_COMPLETION)), options);
    const int syntax = std::system("zsh -n '" DOPPLIX_ZSH_COMPLETION "'");
    EXPECT_TRUE(WIFEXITED(syntax) && WEXITSTATUS(syntax) == 0) << "zsh -n failed (is zsh installed?)";
}

}  // namespace
}  // namespace dopplix
