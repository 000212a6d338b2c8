// The core's outcomes, as every build of the tool must give them: the
// decision on the bytes at 0x2266 and 0x2267 and the basic runs (a fix, a
// save not bugged, too few arguments or too many, a file too short or
// missing). Written once here; the Linux, wine and DOS suites each run it
// through a small adapter of their own (path separators, CR LF, how DOS
// stages files and types words).
#ifndef TOVRA_TESTS_OUTCOME_TABLE_H
#define TOVRA_TESTS_OUTCOME_TABLE_H

#include "support.h"

#include <map>
#include <string>
#include <vector>

namespace test {

// One run in a folder of its own. Every path is relative to that folder,
// with '/' between folders, and every name is an upper-case 8.3 name, which
// each platform takes as it is; a path in out is shown as typed.
struct table_case {
    bytes name;
    std::map<bytes, bytes> files; // what the folder holds before the run: path -> bytes
    std::vector<bytes> args;      // the words after the program's name
    bytes out;                    // with '\n' line ends
    int status;
    bytes repaired = {}; // the file whose byte at 0x2267 becomes 4
    bytes created = {};  // the file the run leaves behind, empty
};

// A save of 9,000 bytes holding layout at 0x2266 and defect at 0x2267,
// and what the run on it must say and do.
table_case byte_case(const bytes& name, int layout, int defect);

// The values at either offset that a platform is most likely to get wrong:
// the good ones' neighbours, the sign bit, and the bytes that a text mode
// would turn or end on (LF, CR, Ctrl-Z).
std::vector<int> telling_values();

// The basic runs, then LayoutN (N at 0x2266) and DefectN (N at 0x2267)
// for each of values.
std::vector<table_case> outcome_table(const std::vector<int>& values);

// The case as a run of a tool started with its words as they are, its
// files written into the scratch folder first.
tool_case as_tool_case(const table_case& c);

// text with '\' for each '/': a table path as DOS and Windows type it. The
// tool's own messages hold no '/', so a case's output is rewritten whole.
bytes with_backslashes(bytes text);

} // namespace test

#endif
