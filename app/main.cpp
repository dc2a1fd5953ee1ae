#include "app/platform.h"
#include "app/startup.h"
#include "common/ui/host_dialogs.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Before any window: Windows scales a DPI-unaware program's windows into a blur.
    tunelot::platform::declare_dpi_awareness();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tunelot"));
    tunelot::QtHostDialogs dialogs;
    return tunelot::run_program(tunelot::check_facilities, dialogs);
}
