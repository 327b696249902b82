/*
 * Turns a compiler's function signature into a bare type name: compiler-specific markers locate
 * the template argument, then a leading type keyword is dropped. A signature with neither form's
 * markers is kept whole apart from such a keyword.
 */
#include "tovalin/properties/CompilerTypeName.h"

namespace Tovalin::Detail {

namespace {

// g++ writes "... CompilerTypeName() [with T = Name; std::string_view = ...]";
// the Microsoft compiler writes "... CompilerTypeName<Name>(void)".
std::string_view CutTypeText(std::string_view signature)
{
    constexpr std::string_view msvcStart = "CompilerTypeName<";
    constexpr std::string_view msvcEnd = ">(void)";
    const std::size_t msvcAt = signature.find(msvcStart);
    const std::size_t msvcEndAt = signature.rfind(msvcEnd);
    // For "CompilerTypeName<struct Foo>(void)" the markers are at 0 and 27 and the start marker
    // has 17 characters, leaving the 10 of "struct Foo".
    if (msvcAt != std::string_view::npos && msvcEndAt != std::string_view::npos && msvcEndAt > msvcAt)
        return signature.substr(msvcAt + msvcStart.size(), msvcEndAt - msvcAt - msvcStart.size());

    constexpr std::string_view gccStart = "[with T = ";
    const std::size_t gccAt = signature.find(gccStart);
    if (gccAt == std::string_view::npos)
        return signature;
    const std::size_t begin = gccAt + gccStart.size();
    std::size_t end = signature.find(';', begin);
    // Without a semicolon the last bracket ends the name, so "[with T = int [3]]" gives "int [3]".
    if (end == std::string_view::npos)
        end = signature.rfind(']');
    if (end == std::string_view::npos || end < begin)
        end = signature.size();
    return signature.substr(begin, end - begin);
}

std::string_view DropTypeKeyword(std::string_view text)
{
    for (std::string_view keyword : { "class ", "struct ", "enum " }) {
        if (text.starts_with(keyword))
            return text.substr(keyword.size());
    }
    return text;
}

} // namespace

std::string ExtractCompilerTypeName(std::string_view signature)
{
    return std::string(DropTypeKeyword(CutTypeText(signature)));
}

} // namespace Tovalin::Detail
