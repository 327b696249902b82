#include "tovalin/platform/win32/compat/DebugApi.h"

#include <cstdio>
#include <cstring>

void OutputDebugStringA(LPCSTR outputString)
{
    if (outputString == nullptr)
        return;
    std::fwrite(outputString, 1, std::strlen(outputString), stderr);
}
