// What the player's texts copy from the tool: the outcome table (each
// status and its message), what a -1 in a message means, and the version.
// The truth is the tool itself, run once for each outcome on real files,
// and project()'s version; every copy a player reads must say the same.
// Needs no browser, wine or DOSBox.
#include "messages.h"
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

namespace {

using namespace test;

const bytes source_dir = TOVRA_SOURCE_DIR;

// The name each run gives the tool, and the odd byte value it finds: in a
// copy they are the path's and the value's placeholders.
const bytes path_word = "SAVEFILE";
constexpr int odd_value = 77;

// One row of an outcome table: the status and the message's one line,
// with {path} and {N} where the path and the value found go.
struct row {
    int status;
    bytes message;
    bool operator==(const row& other) const { return status == other.status && message == other.message; }
};

std::ostream& operator<<(std::ostream& os, const row& r) { return os << r.status << "  " << r.message; }

bytes replaced(bytes text, const bytes& from, const bytes& to)
{
    for (std::size_t at = text.find(from); at != bytes::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct outcome_run {
    std::function<void(const scratch_dir&)> setup;
    std::vector<bytes> args;
    bytes expected; // as tests/messages.h writes it
    rlim_t file_size_limit = RLIM_INFINITY;
};

void save(const scratch_dir& dir, int layout, int defect) { write_file(dir / path_word, save_bytes(9000, layout, defect)); }

// A run for each outcome, in the order of the statuses.
const std::vector<outcome_run> outcome_runs = {
    {[](auto& d) { save(d, 2, 0); }, {path_word}, fixed},
    {[](auto&) {}, {}, usage},
    {[](auto& d) { mkdir((d / path_word).c_str(), 0755); }, {path_word}, couldnt_open(path_word)},
    {[](auto& d) { mkfifo((d / path_word).c_str(), 0644); }, {path_word}, seek_failed},
    {[](auto& d) { save(d, odd_value, 0); }, {path_word}, mismatch("0x2266", odd_value, 2)},
    {[](auto& d) { save(d, 2, 4); }, {path_word}, not_active},
    {[](auto& d) { save(d, 2, odd_value); }, {path_word}, mismatch("0x2267", odd_value, 4)},
    // The write at 0x2267 goes past the file-size limit.
    {[](auto& d) { save(d, 2, 0); }, {path_word}, couldnt_write(path_word), 0x2267},
};

// The table as the tool gives it. Each message must also be the one that
// tests/messages.h holds, which every platform's tests expect.
std::vector<row> tool_table()
{
    std::vector<row> table;
    for (const outcome_run& each : outcome_runs) {
        const scratch_dir dir;
        each.setup(dir);
        run_options options;
        options.cwd = dir.path();
        options.file_size_limit = each.file_size_limit;
        const run_result run = run_tool(each.args, options);
        EXPECT_EQ(run.out, each.expected) << "tests/messages.h differs from the tool";
        const bool one_line = run.out.size() > 2 && run.out.front() == '\n' && run.out.back() == '\n'
            && run.out.find('\n', 1) == run.out.size() - 1;
        EXPECT_TRUE(one_line) << "not one line between newlines: " << run.out;
        if (!one_line)
            continue;
        bytes message = run.out.substr(1, run.out.size() - 2);
        message = replaced(message, "'" + path_word + "'", "'{path}'");
        message = replaced(message, "'" + std::to_string(odd_value) + "'", "'{N}'");
        table.push_back({run.status, message});
    }
    return table;
}

const std::vector<row>& the_tool()
{
    static const std::vector<row> table = tool_table();
    return table;
}

bytes text_of(const bytes& relative)
{
    bytes text = read_file(source_dir + "/" + relative);
    // The Windows and DOS texts have CR LF line ends.
    return replaced(text, "\r\n", "\n");
}

std::vector<bytes> lines_of(const bytes& text)
{
    std::vector<bytes> lines;
    std::istringstream in(text);
    for (bytes line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A copy's message with its own placeholders put as the tool's table has
// them.
bytes as_template(bytes message, const bytes& path_placeholder)
{
    message = replaced(message, "'" + path_placeholder + "'", "'{path}'");
    return replaced(message, "'N'", "'{N}'");
}

// README.md's table under "## Outcomes": | status | `message` | meaning |.
std::vector<row> markdown_table(const bytes& text)
{
    static const std::regex table_row(R"re(^\| ([0-9]+) \| `([^`]*)` \|.*)re");
    std::vector<row> table;
    bool in_section = false;
    for (const bytes& line : lines_of(text)) {
        if (line.rfind("## ", 0) == 0)
            in_section = line == "## Outcomes";
        std::smatch m;
        if (in_section && std::regex_match(line, m, table_row))
            table.push_back({std::stoi(m[1]), as_template(m[2], "%s")});
    }
    return table;
}

// The manual page's EXIT STATUS: .TP, .B status, .EX, the message, .EE.
std::vector<row> manual_table(const bytes& text)
{
    const std::vector<bytes> lines = lines_of(text);
    std::vector<row> table;
    bool in_section = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(".SH ", 0) == 0)
            in_section = lines[i] == ".SH EXIT STATUS";
        if (!in_section || lines[i].rfind(".B ", 0) != 0 || i + 3 >= lines.size() || lines[i + 1] != ".EX" || lines[i + 3] != ".EE")
            continue;
        bytes message = lines[i + 2];
        if (message.rfind("\\&", 0) == 0)
            message.erase(0, 2);
        table.push_back({std::stoi(lines[i].substr(3)), as_template(replaced(message, "\\-", "-"), "save_file")});
    }
    return table;
}

// A release text's table: a heading line ("  status  message", or
// "  level  message" on DOS), then "  status  message  (a note)" lines up
// to a blank line; the notes may go on over lines of their own.
std::vector<row> text_table(const bytes& text)
{
    static const std::regex heading(R"re(^  (status|level) +message$)re");
    static const std::regex table_row(R"re(^  ([0-9]+) +(\S.*?)( {2,}\(.*)?$)re");
    std::vector<row> table;
    bool in_table = false;
    for (const bytes& line : lines_of(text)) {
        std::smatch m;
        if (std::regex_match(line, heading))
            in_table = true;
        else if (line.empty())
            in_table = false;
        else if (in_table && std::regex_match(line, m, table_row))
            table.push_back({std::stoi(m[1]), as_template(m[2], "FILE")});
    }
    return table;
}

struct copy {
    bytes file;
    std::function<std::vector<row>(const bytes&)> table;
};

const std::vector<copy> copies = {
    {"README.md", markdown_table},
    {"docs/tovra.1", manual_table},
    {"docs/release/README.linux", text_table},
    {"docs/release/README.windows.txt", text_table},
    {"docs/release/TOVRA.TXT", text_table},
};

TEST(CopiedFacts, EachOutcomeTableIsTheTools)
{
    ASSERT_EQ(the_tool().size(), outcome_runs.size());
    for (const copy& each : copies)
        EXPECT_EQ(each.table(text_of(each.file)), the_tool()) << each.file << "'s outcome table is not the tool's";
}

// Every copy of the table says alike what N = -1 means: the tool reads -1
// where the byte is past the end and where its read fails.
TEST(CopiedFacts, EachTableSaysWhatMinusOneMeans)
{
    const bytes meaning = "-1 where the byte is missing or could not be read";
    for (const copy& each : copies) {
        // One line, as a reader sees it: lines joined, runs of blanks one.
        bytes text = replaced(text_of(each.file), "\\-", "-");
        text = std::regex_replace(text, std::regex(R"re(\s+)re"), " ");
        EXPECT_NE(text.find(meaning), bytes::npos) << each.file << " does not say that N is " << meaning;
    }
}

// The page says what each status it can show means, in every language:
// each status its script knows is one the tool gives, and each language
// file has the text it names.
TEST(CopiedFacts, EachPageStatusIsTheToolsAndHasItsWords)
{
    static const std::regex outcome(R"re(status: ([0-9]+), means: "(\w+)")re");
    const bytes script = text_of("src/web/script/core.js");
    std::vector<std::pair<int, bytes>> outcomes;
    for (auto m = std::sregex_iterator(script.begin(), script.end(), outcome); m != std::sregex_iterator(); ++m)
        outcomes.emplace_back(std::stoi((*m)[1]), (*m)[2]);
    ASSERT_FALSE(outcomes.empty()) << "no status in src/web/script/core.js";
    for (const auto& [status, key] : outcomes) {
        EXPECT_TRUE(std::any_of(the_tool().begin(), the_tool().end(), [&](const row& r) { return r.status == status; }))
            << "the page knows a status " << status << " that the tool never gives";
    }
    std::size_t languages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(source_dir + "/src/web/lang")) {
        if (entry.path().extension() != ".json")
            continue;
        ++languages;
        const bytes words = read_file(entry.path().string());
        for (const auto& [status, key] : outcomes)
            EXPECT_NE(words.find("\"" + key + "\":"), bytes::npos) << entry.path().filename() << " has no " << key << " for status " << status;
    }
    EXPECT_GT(languages, 0u) << "no language file in src/web/lang";
}

// Where a player's text names a release file or says a version, it is
// project()'s: file names as scripts/release makes them, the DOS zip's as
// scripts/dos-zip-name does, the manual page's header.
TEST(CopiedFacts, EachVersionIsTheProjects)
{
    const bytes version = TOVRA_VERSION;
    run_options options;
    const run_result dos_zip = run_tool({version}, options, {source_dir + "/scripts/dos-zip-name"});
    ASSERT_EQ(dos_zip.status, 0) << dos_zip.err;
    const bytes dos_zip_name = dos_zip.out.substr(0, dos_zip.out.find('\n'));
    static const std::regex release_name(R"re(tovra[-_]([0-9][0-9A-Za-z.+~]*[0-9A-Za-z])[-_.](amd64|arm64|armhf|linux|win64|html|buildinfo))re");
    static const std::regex version_word(R"re(\bversion ([0-9]+\.[0-9]+\.[0-9]+(\+dirty)?))re");
    static const std::regex dos_zip_word(R"re(\bTOVR[AX][0-9A-Z]{3}\.ZIP\b)re");
    // The player's texts, then the manual's files, which name no DOS zip
    // but that of the version in hand (its name's rule has examples).
    std::vector<bytes> files = {"README.md", "docs/release/README.windows.txt", "docs/release/TOVRA.TXT", "docs/release/README.linux"};
    const std::size_t player_texts = files.size();
    for (const auto& entry : std::filesystem::directory_iterator(source_dir + "/docs")) {
        if (entry.path().extension() == ".md")
            files.push_back("docs/" + entry.path().filename().string());
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const bytes text = text_of(files[i]);
        for (const std::regex& said : {release_name, version_word}) {
            for (auto m = std::sregex_iterator(text.begin(), text.end(), said); m != std::sregex_iterator(); ++m)
                EXPECT_EQ((*m)[1], version) << files[i] << ": " << (*m)[0];
        }
        for (auto m = std::sregex_iterator(text.begin(), text.end(), dos_zip_word); i < player_texts && m != std::sregex_iterator(); ++m)
            EXPECT_EQ((*m)[0], dos_zip_name) << files[i];
    }
    static const std::regex header(R"re(^\.TH TOVRA 1 \S+ "TOVRA ([^"]*)")re");
    std::smatch m;
    const bytes manual = text_of("docs/tovra.1");
    ASSERT_TRUE(std::regex_search(manual, m, header));
    EXPECT_EQ(m[1], version) << "docs/tovra.1's header";
}

} // namespace
