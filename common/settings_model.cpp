/*
 * Stores new settings and signals only real differences, which ends control echoes.
 */
#include "common/settings_model.h"

namespace tunelot {

void SettingsModel::set(const Settings& settings)
{
    if (settings == settings_)
        return;
    settings_ = settings;
    Q_EMIT changed();
}

} // namespace tunelot
