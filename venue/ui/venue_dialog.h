// The "VENUE" dialog: the venue's name, its logo, QR picture and TV background, its accent
// colour, the TV's layout and display, the sound output with a test sound, "SAVE AS VENUE
// DEFAULTS", and a preview of a card and of the TV. Not modal: every change is taken at once
// (a name when the host leaves its entry or presses Return) and written to the venue file;
// the controls then show what the file holds.
#pragma once

#include "common/job_watch.h"
#include "venue/ui/venue_previews.h"
#include "venue/venue.h"

#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tunelot {

class SettingsModel;
class SoundOutput;
class VenueController;

class VenueDialog final : public QWidget
{
    Q_OBJECT

public:
    // `settings` and `sound` may be none (a console without them): their parts are left out.
    VenueDialog(VenueController& venue, SettingsModel* settings, SoundOutput* sound,
        QWidget* parent = nullptr);
    ~VenueDialog() override;

    // The previews' pictures being read and scaled (tests wait for them).
    bool previews_pending() const { return loading_.pending(); }

private:
    QWidget* name_part();
    QWidget* pictures_part();
    QWidget* accent_part();
    QWidget* tv_part();
    QWidget* sound_part();
    QWidget* defaults_part();
    QWidget* previews_part();
    // The controls as the venue now stands.
    void show_venue(const Venue& venue);
    void show_defaults(const Venue& venue);
    void fill_displays(const QString& chosen);
    void fill_devices();
    void load_previews(const Venue& venue);
    void draw_previews();

    VenueController& venue_;
    SettingsModel* settings_;
    SoundOutput* sound_;
    QLineEdit* name_ = nullptr;
    QLabel* thumbs_[3] = {};
    QLineEdit* accent_ = nullptr;
    QRadioButton* described_ = nullptr;
    QRadioButton* columns_ = nullptr;
    QComboBox* display_ = nullptr;
    QComboBox* device_ = nullptr;
    QLabel* sound_message_ = nullptr;
    QLabel* defaults_ = nullptr;
    QLabel* card_preview_ = nullptr;
    QLabel* tv_preview_ = nullptr;
    Venue shown_;
    ResourceFiles loaded_for_;
    TvLayout loaded_layout_ = TvLayout::described;
    bool loaded_once_ = false;
    PreviewPictures preview_pictures_;
    JobWatch<PreviewPictures> loading_;
};

} // namespace tunelot
