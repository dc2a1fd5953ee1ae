// The macOS Dock icon, set through AppKit. Built only on macOS.
#include "app/platform.h"

#import <AppKit/AppKit.h>

namespace tunelot::platform {

void set_application_icon(const QString& picture_path)
{
    @autoreleasepool {
        NSString* path = [NSString stringWithUTF8String:picture_path.toUtf8().constData()];
        NSImage* image = [[NSImage alloc] initByReferencingFile:path];
        if (image != nil && [image isValid])
            [[NSApplication sharedApplication] setApplicationIconImage:image];
    }
}

} // namespace tunelot::platform
