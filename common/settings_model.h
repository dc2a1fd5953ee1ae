// The settings of the running console as an object others follow: the controls write them and
// follow them, everything else reads them.
#pragma once

#include "common/settings.h"

#include <QObject>

namespace tunelot {

// The settings of the running console: the controls write them, everything else reads them.
class SettingsModel final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    const Settings& get() const { return settings_; }
    // Replaces the settings (a resumed round brings its own); the controls follow.
    void set(const Settings& settings);
    // Changes some of them: `edit` receives the settings to change.
    template <class Edit> void update(Edit edit)
    {
        Settings next = settings_;
        edit(next);
        set(next);
    }

Q_SIGNALS:
    void changed();

private:
    Settings settings_;
};

} // namespace tunelot
