// Whether a test that cannot run here fails or is skipped is decided in
// four languages: the C++ suites (support.h), the browser tests' script
// and CMake skip, and the installer. Each copy, run with CI unset and set
// to each value, must give the same answer.
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

struct setting {
    std::optional<std::string> ci; // none: CI unset
    bool must_run;
};

const std::vector<setting> settings = {
    {std::nullopt, false}, {"", false}, {"0", false}, {"false", false},
    {"true", true}, {"1", true}, {"yes", true}, {"False", true}, {" ", true},
};

std::string shown(const setting& each)
{
    return each.ci ? "CI='" + *each.ci + "'" : "CI unset";
}

// The command, run by env with CI as each setting has it.
test::run_result run_with(const setting& each, const std::vector<std::string>& command)
{
    std::vector<std::string> words = {test::find_program("env")};
    if (each.ci)
        words.push_back("CI=" + *each.ci);
    else
        words.insert(words.end(), {"-u", "CI"});
    words.insert(words.end(), command.begin(), command.end());
    return test::run_tool({}, {}, words);
}

TEST(SkipRule, SupportFollowsIt)
{
    const char* const saved = std::getenv("CI");
    const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
    for (const setting& each : settings) {
        if (each.ci)
            setenv("CI", each.ci->c_str(), 1);
        else
            unsetenv("CI");
        EXPECT_EQ(test::everything_must_run(), each.must_run) << shown(each);
    }
    if (restore)
        setenv("CI", restore->c_str(), 1);
    else
        unsetenv("CI");
}

TEST(SkipRule, CMakeSkipFollowsIt)
{
    for (const setting& each : settings) {
        const test::run_result run = run_with(each, {CMAKE_COMMAND, "-DREASON=why", "-P", SKIP_CMAKE});
        EXPECT_EQ(run.status != 0, each.must_run) << shown(each) << "\n" << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(each.must_run ? "FAILED" : "SKIPPED: why"), std::string::npos) << shown(each);
    }
}

TEST(SkipRule, InstallerFollowsIt)
{
    for (const setting& each : settings)
        EXPECT_EQ(run_with(each, {CI_REQUIRES_ALL}).status, each.must_run ? 0 : 1) << shown(each);
}

TEST(SkipRule, BrowserTestsFollowIt)
{
    const std::string node = test::find_program("node");
    if (node.empty())
        return test::cannot_run("node is not installed (Debian: nodejs)");
    const std::string script = "import { mustRun } from " + std::string("'file://") + BROWSERS_MJS
        + "'; process.exit(mustRun() ? 0 : 1);";
    for (const setting& each : settings) {
        const test::run_result run = run_with(each, {node, "--input-type=module", "-e", script});
        EXPECT_EQ(run.status, each.must_run ? 0 : 1) << shown(each) << "\n" << run.err;
    }
}

} // namespace
