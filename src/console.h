// Standard output, as a text stream: each '\n' goes out as the platform's
// line end. Nothing is held back, so the text is out when this returns.
#ifndef TOVRA_CONSOLE_H
#define TOVRA_CONSOLE_H

#include <cstddef>

namespace tovra {

void write_stdout(const char* text, std::size_t length);

} // namespace tovra

#endif
