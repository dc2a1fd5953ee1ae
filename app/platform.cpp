#include "app/platform.h"

#if defined(Q_OS_WIN) || defined(_WIN32)
#include <windows.h>
#endif

namespace tunelot::platform {

void declare_dpi_awareness()
{
#if defined(_WIN32)
    // SetProcessDpiAwareness lives in Shcore.dll (Windows 8.1 and later); look it up at run time
    // so that an older system simply goes without. 1 = system-DPI-aware.
    using SetAwareness = long(__stdcall*)(int);
    if (HMODULE shcore = LoadLibraryW(L"Shcore.dll")) {
        auto fn = reinterpret_cast<SetAwareness>(GetProcAddress(shcore, "SetProcessDpiAwareness"));
        if (fn)
            fn(1);
        FreeLibrary(shcore);
    }
#endif
}

#if !defined(__APPLE__)
void set_application_icon(const QString&) { }
#endif

} // namespace tunelot::platform
