// The two platform decorations: the Windows DPI declaration and the macOS Dock icon. Both fail
// silently; elsewhere they do nothing.
#pragma once

#include <QString>

namespace tunelot::platform {

// Declares the process system-DPI-aware (Windows only), before any window exists.
void declare_dpi_awareness();

// Sets the application's Dock icon from a picture file (macOS only).
void set_application_icon(const QString& picture_path);

} // namespace tunelot::platform
