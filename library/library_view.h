// What the library commands show in the control window: the game selector's list.
#pragma once

#include <QComboBox>
#include <QSignalBlocker>
#include <QStringList>

namespace tunelot {

// Sets the selector's list to names and its text to current (none when current is empty). No
// signal goes out: a programmatic change is not the host choosing a game.
inline void show_game_names(QComboBox* selector, const QStringList& names, const QString& current)
{
    if (!selector)
        return;
    const QSignalBlocker quiet(selector);
    selector->clear();
    selector->addItems(names);
    selector->setCurrentIndex(current.isEmpty() ? -1 : selector->findText(current));
}

} // namespace tunelot
