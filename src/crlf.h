// For platforms whose text streams end each line with CR LF: hands text to
// put(piece, length) with every '\n' sent as "\r\n". Needs no library.
#ifndef TOVRA_CRLF_H
#define TOVRA_CRLF_H

#include <cstddef>

namespace tovra {

template <typename Put>
void put_with_crlf(const char* text, std::size_t length, Put put)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] != '\n')
            continue;
        if (i > start)
            put(text + start, i - start);
        put("\r\n", 2);
        start = i + 1;
    }
    if (length > start)
        put(text + start, length - start);
}

} // namespace tovra

#endif
