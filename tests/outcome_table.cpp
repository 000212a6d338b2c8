/*
 * Builds the table of runs whose message, exit status and effect on the folder must be the same on
 * each platform. outcome_table puts the fixed cases first and then, for each value it is given,
 * two more from byte_case, which works out the expected outcome from the two bytes. Expected texts
 * come from messages.h, and save contents from save_bytes.
 */
#include "outcome_table.h"

#include "messages.h"

namespace test {

tool_case byte_case(const bytes& name, int layout, int defect)
{
    // Starts as a wrong byte at 0x2267 and is overridden below. The layout is tested first because
    // it decides alone: (3, 0) expects '3' instead of '2' with status 3, though 0 would be
    // fixable, while (2, 1) keeps status 5.
    tool_case c{name, {{"S.DAT", save_bytes(9000, layout, defect)}}, {"S.DAT"}, mismatch("0x2267", defect, 4), 5};
    if (layout != 2) {
        c.out = mismatch("0x2266", layout, 2);
        c.status = 3;
    } else if (defect == 4) {
        c.out = not_active;
        c.status = 4;
    } else if (defect == 0) {
        c.out = fixed;
        c.status = 0;
        c.repaired = "S.DAT";
    }
    return c;
}

std::vector<int> telling_values()
{
    return {0, 1, 3, 4, 5, 10, 13, 26, 255};
}

std::vector<tool_case> outcome_table(const std::vector<int>& values)
{
    const bytes bugged = bugged_save();
    // The message shows -1 where the file ends before the byte.
    const bytes too_short = mismatch("0x2266", -1, 2);
    std::vector<tool_case> cases = {
        {"Fixes", {{"SAVE1.DAT", bugged}}, {"SAVE1.DAT"}, fixed, 0, "SAVE1.DAT"},
        {"NotActive", {{"S.DAT", save_bytes(9000, 2, 4)}}, {"S.DAT"}, not_active, 4},
        {"FixesTheLastByte", {{"S.DAT", save_bytes(0x2268, 2, 0)}}, {"S.DAT"}, fixed, 0, "S.DAT"},
        {"NoArgument", {{"S.DAT", bugged}}, {}, usage, 1},
        {"TwoArguments", {{"S.DAT", bugged}}, {"S.DAT", "S.DAT"}, usage, 1},
        {"TwoArgumentsSecondMissing", {{"S.DAT", bugged}}, {"S.DAT", "NEW.DAT"}, usage, 1},
        {"MissingFileIsCreatedEmpty", {}, {"NEW.DAT"}, too_short, 3, "", "NEW.DAT"},
        {"EmptyFile", {{"S.DAT", ""}}, {"S.DAT"}, too_short, 3},
        {"HundredBytes", {{"S.DAT", save_bytes(100, 2, 0)}}, {"S.DAT"}, too_short, 3},
        {"EndsBeforeLayoutByte", {{"S.DAT", save_bytes(0x2266, 2, 0)}}, {"S.DAT"}, too_short, 3},
        {"EndsAtLayoutByte", {{"S.DAT", save_bytes(0x2267, 2, 0)}}, {"S.DAT"}, mismatch("0x2267", -1, 4), 5},
        {"MissingFolder", {}, {"NO/SUCH/S.DAT"}, couldnt_open("NO/SUCH/S.DAT"), 1},
        {"Folder", {{"SUB/S.DAT", bugged}}, {"SUB"}, couldnt_open("SUB"), 1},
        {"EmptyPath", {}, {""}, couldnt_open(""), 1},
    };
    for (int value : values) {
        cases.push_back(byte_case("Layout" + std::to_string(value), value, 0));
        cases.push_back(byte_case("Defect" + std::to_string(value), 2, value));
    }
    return cases;
}

bytes with_backslashes(bytes text)
{
    for (char& c : text) {
        if (c == '/')
            c = '\\';
    }
    return text;
}

} // namespace test
