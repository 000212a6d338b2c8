// The core's outcomes, as every build of the tool must give them: the
// decision on the bytes at 0x2266 and 0x2267 and the basic runs (a fix, a
// save not bugged, too few arguments or too many, a file too short or
// missing). Written once here; the Linux suite runs it as it is, the wine
// and DOS suites each through a small adapter of their own (path
// separators, CR LF, how DOS stages files and types words).
#ifndef TOVRA_TESTS_OUTCOME_TABLE_H
#define TOVRA_TESTS_OUTCOME_TABLE_H

#include "support.h"

#include <string>
#include <vector>

namespace test {

// Every path in a case of the table is relative to its folder, with '/'
// between folders, and every name an upper-case 8.3 name, which each
// platform takes as it is; a path in out is shown as typed. Its folder is
// made of files alone, no function, so that DOS can stage them.

// A save of 9,000 bytes holding layout at 0x2266 and defect at 0x2267,
// and what the run on it must say and do.
tool_case byte_case(const bytes& name, int layout, int defect);

// The values at either offset that a platform is most likely to get wrong:
// the good ones' neighbours, the sign bit, and the bytes that a text mode
// would turn or end on (LF, CR, Ctrl-Z).
std::vector<int> telling_values();

// The basic runs, then LayoutN (N at 0x2266) and DefectN (N at 0x2267)
// for each of values.
std::vector<tool_case> outcome_table(const std::vector<int>& values);

// text with '\' for each '/': a table path as DOS and Windows type it. The
// tool's own messages hold no '/', so a case's output is rewritten whole.
bytes with_backslashes(bytes text);

} // namespace test

#endif
