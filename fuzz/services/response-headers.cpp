// A raw response header block comes from the server: any bytes must either
// be refused or split into headers whose names and values hold no line
// break, with names that are not empty and values trimmed.

#include "tovalin/services/network/WinHttpTransport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view block(reinterpret_cast<const char*>(data), size);
    const auto headers = Tovalin::Network::Internal::ParseRawResponseHeaders(block);
    if (!headers)
        return 0;
    for (const Tovalin::Network::HttpHeader& header : *headers) {
        if (header.name.empty() || header.name.find_first_of("\r\n:") != std::string::npos
            || header.value.find_first_of("\r\n") != std::string::npos)
            std::abort();
        if (!header.value.empty()
            && (header.value.front() == ' ' || header.value.front() == '\t' || header.value.back() == ' '
                || header.value.back() == '\t'))
            std::abort();
    }
    return 0;
}
