// movaro-cli's help as users read it: the README's table of the options of
// convert is the help's own list, entry for entry, so neither can name an
// option, a value or a meaning the other lacks.
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Escaped(const std::string& text) {
    std::string escaped;
    for (char c : text) escaped += c == '|' ? std::string("\\|") : std::string(1, c);
    return escaped;
}

// "-p, --profile INDEX|NAME" as the README writes it: "`-p`, `--profile INDEX\|NAME`".
std::string MarkdownSpelling(const std::string& left) {
    std::string cell;
    size_t start = 0;
    for (;;) {
        const size_t comma = left.find(", ", start);
        cell += (cell.empty() ? "`" : ", `") + Escaped(left.substr(start, comma - start)) + "`";
        if (comma == std::string::npos) return cell;
        start = comma + 2;
    }
}

// The entries of the help's "Options of convert:" list as README table rows:
// an entry's spelling at the line's start, its text from the column where
// it begins, further lines of the text indented to it.
std::vector<std::string> HelpTableRows(const std::string& help) {
    constexpr size_t TextColumn = 28;
    std::istringstream lines(help.substr(help.find("Options of convert:\n") + 20));
    std::vector<std::string> rows{"| option | meaning |", "|---|---|"};
    std::string left, text;
    auto flush = [&] {
        if (!left.empty()) rows.push_back("| " + MarkdownSpelling(left) + " | " + Escaped(text) + " |");
    };
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        if (line.find_first_not_of(' ') >= TextColumn) {
            text += " " + Trimmed(line);
            continue;
        }
        flush();
        const std::string entry = Trimmed(line);
        const size_t gap = entry.find("  ");
        left = entry.substr(0, gap);
        text = Trimmed(entry.substr(gap));
    }
    flush();
    return rows;
}

std::vector<std::string> ReadmeTableRows() {
    std::ifstream readme(MOVARO_README);
    std::string line;
    while (std::getline(readme, line) && line != "Options of `convert`:") {
    }
    std::vector<std::string> rows;
    while (std::getline(readme, line) && (rows.empty() || !line.empty()))
        if (!line.empty()) rows.push_back(line);
    return rows;
}

TEST(CliHelp, ReadmeOptionTableIsTheHelpList) {
    fixtures::TempDir dir;
    fixtures::InstallCli(dir.path());
    const fixtures::CliResult help = fixtures::RunCli(dir.path(), "--help");
    ASSERT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(fixtures::RunCli(dir.path(), "convert --help").out, help.out);
    ASSERT_NE(help.out.find("Options of convert:\n"), std::string::npos) << help.out;
    const std::vector<std::string> expected = HelpTableRows(help.out);
    std::string table;
    for (const std::string& row : expected) table += row + "\n";
    EXPECT_EQ(ReadmeTableRows(), expected) << "README.md's table under \"Options of `convert`:\" should read:\n"
                                           << table;
    // Each command has one usage line and one entry under "Commands:".
    for (const char* command : {"profiles", "info", "convert", "run", "watch"}) {
        const std::string usage = std::string("movaro-cli ") + command + " ";
        const std::string entry = std::string("\n  ") + command + " ";
        const size_t first = help.out.find(usage), second = help.out.find(entry);
        ASSERT_NE(first, std::string::npos) << command;
        ASSERT_NE(second, std::string::npos) << command;
        EXPECT_EQ(help.out.find(usage, first + 1), std::string::npos) << command << " has two usage lines";
        EXPECT_EQ(help.out.find(entry, second + 1), std::string::npos) << command << " has two entries";
    }
}

} // namespace
