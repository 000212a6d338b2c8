// The page's script restates the core's offsets and exit statuses in one
// table (src/web/script/core.js): read here beside the core's own, so that
// a change to either that the other lacks fails.
#include "repair.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string page_core()
{
    std::ifstream in(TOVRA_PAGE_CORE);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number written after "name:" in text, or -1 where there is none.
long number_of(const std::string& text, const std::string& name)
{
    std::smatch found;
    if (!std::regex_search(text, found, std::regex("\\b" + name + ":\\s*(0x[0-9a-fA-F]+|[0-9]+)")))
        return -1;
    return std::stol(found[1], nullptr, 0);
}

TEST(PageCore, OffsetsAndLayoutAreTheCores)
{
    const std::string core = page_core();
    ASSERT_FALSE(core.empty()) << TOVRA_PAGE_CORE;
    EXPECT_EQ(number_of(core, "firstByte"), long{tovra::sanity_offset});
    EXPECT_EQ(number_of(core, "bytesRead"), long{tovra::welcome_offset - tovra::sanity_offset + 1});
    EXPECT_EQ(number_of(core, "layoutValue"), long{tovra::sanity_value});
}

TEST(PageCore, EveryOutcomeThePageSeesHasTheCoresStatus)
{
    // The page never sees a usage error (it names one save) nor a failed
    // seek (its stream sets a position).
    static_assert(static_cast<int>(tovra::outcome::write_failed) == 7, "a new outcome: is it one the page can see?");
    const std::map<std::string, tovra::outcome> seen = {
        {"fixed", tovra::outcome::fixed},
        {"notOpened", tovra::outcome::open_failed},
        {"wrongLayout", tovra::outcome::sanity_mismatch},
        {"notActive", tovra::outcome::not_active},
        {"wrongValue", tovra::outcome::welcome_mismatch},
        {"notWritten", tovra::outcome::write_failed},
    };
    const std::string core = page_core();
    const std::regex entry("(\\w+): Object\\.freeze\\(\\{ status: ([0-9]+)");
    std::map<std::string, int> written;
    for (auto at = std::sregex_iterator(core.begin(), core.end(), entry); at != std::sregex_iterator(); ++at)
        written[(*at)[1]] = std::stoi((*at)[2]);
    EXPECT_EQ(written.size(), seen.size());
    for (const auto& [name, outcome] : seen) {
        ASSERT_EQ(written.count(name), 1u) << name << " is not in " << TOVRA_PAGE_CORE;
        EXPECT_EQ(written[name], tovra::status_of(outcome)) << name;
    }
}

} // namespace
