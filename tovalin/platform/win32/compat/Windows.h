#pragma once

// The Win32 API as this layer provides it: include this where Windows code
// would include <windows.h>.

#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/DebugApi.h"
#include "tovalin/platform/win32/compat/Environment.h"
#include "tovalin/platform/win32/compat/DirectoryChanges.h"
#include "tovalin/platform/win32/compat/FileApi.h"
#include "tovalin/platform/win32/compat/FinalPathName.h"
#include "tovalin/platform/win32/compat/FormatMessage.h"
#include "tovalin/platform/win32/compat/IoApi.h"
#include "tovalin/platform/win32/compat/IoCompletion.h"
#include "tovalin/platform/win32/compat/KernelObjects.h"
#include "tovalin/platform/win32/compat/KernelWait.h"
#include "tovalin/platform/win32/compat/MessageBox.h"
#include "tovalin/platform/win32/compat/NamedPipes.h"
#include "tovalin/platform/win32/compat/ProcessApi.h"
#include "tovalin/platform/win32/compat/StringConversion.h"
#include "tovalin/platform/win32/compat/SystemConfiguration.h"
#include "tovalin/platform/win32/compat/SystemInfo.h"
#include "tovalin/platform/win32/compat/Synchronization.h"
#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WindowStation.h"
#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/platform/win32/compat/ShObjIdl.h"
