// The VENUE dialog's controls, each taken at once and written through the venue controller.
#include "venue/ui/venue_dialog.h"

#include "common/brand.h"
#include "common/settings_model.h"
#include "common/ui/control_widgets.h"
#include "common/ui/widgets.h"
#include "common/worker_threads.h"
#include "playback/audio_watch.h"
#include "playback/ui/sound_output.h"
#include "venue/ui/venue_controller.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>

namespace tunelot {

namespace {

// Builds a window whose controls hand their values to the venue controller, and fills them again
// from what the controller reports as stored. The constructor builds the panels once, then
// `show_venue` fills them, first by a direct call and afterwards on each `venue_changed`. `shown_`
// keeps the venue last reported; the entries compare with it and the previews are drawn from it.
// Picture files are read by a job when a thread can be had, and `draw_previews` paints from the
// last set loaded. The sound and defaults panels exist only when their objects were given, so
// their controls are checked before use.
const QString NAVY = QString::fromLatin1(TAVIX_NAVY);
const QString PANEL = QString::fromLatin1(PANEL_BG);
const QString WHITE = QStringLiteral("white");
// The side of a thumbnail in pixels, used both for its label and for scaling the picture into it.
constexpr int THUMB = 48;
// The order is shared by the labels and button names in `pictures_part` and by the thumbnails in
// `draw_previews`; a change here must be made there too.
constexpr VenuePicture PICTURES[]
    = { VenuePicture::logo, VenuePicture::qr, VenuePicture::tv_background };
// A few colours that read well on the TV's dark screen; any "#rrggbb" may be typed.
const char* const SWATCHES[]
    = { TAVIX_PINK, "#f97316", "#eab308", "#22c55e", "#06b6d4", "#3b82f6", "#a855f7", "#ef4444" };

QLabel* heading(QWidget* parent, const QString& text)
{
    return make_label(parent, QString(), text, heading_font(), WHITE, NAVY);
}

QLabel* note(QWidget* parent, const QString& name, const QString& text = {})
{
    auto* label = make_label(parent, name, text, arial(10, false), QStringLiteral("#cbd5e1"), NAVY);
    // Without wrapping, a long explanation would stretch the whole column to the width of its one
    // line.
    label->setWordWrap(true);
    return label;
}

QPushButton* small_button(QWidget* parent, const char* name, const QString& text,
    std::function<void()> command, const QString& bg = QStringLiteral("#64748b"))
{
    QPushButton* button = named_button(parent, name, text, std::move(command), bg);
    button->setMinimumHeight(26);
    return button;
}

QString seconds_text(const QString& text)
{
    // A setting left empty reads as a dash rather than as a unit alone: "" gives "–" and "5" gives
    // "5 s".
    return text.isEmpty() ? QStringLiteral("–") : text + QStringLiteral(" s");
}

// The settings a start would begin from, for the host to read.
QString defaults_text(const Settings& s)
{
    // All eleven values go in with one `arg` call, which replaces the markers in a single pass: a
    // "%" inside a setting's text is never taken for a marker. That form takes only strings, hence
    // the numbers turned into text first.
    return QStringLiteral("Start %1, Play %2, Reveal %3, Fade In %4, Fade Out %5, TV Font %6, "
                          "Font Size %7, %8 on %9, LEVEL %10, AUTO-PLAY %11.")
        .arg(seconds_text(s.start_offset.text), seconds_text(s.play_duration.text),
            seconds_text(s.reveal_time.text), seconds_text(s.fade_in_time.text),
            seconds_text(s.fade_out_time.text), QString::number(s.tv_font_size),
            QString::number(s.card_font_size),
            s.print_layout == CardsPerSheet::one
                ? QStringLiteral("1 Card / Sheet")
                : QStringLiteral("%1 Cards / Sheet").arg(layout_text(s.print_layout)),
            paper_text(s.paper), s.level_active ? QStringLiteral("on") : QStringLiteral("off"),
            s.auto_play_active ? QStringLiteral("on") : QStringLiteral("off"));
}

} // namespace

// The window flag gives the dialog a window of its own although it has a parent; the parent still
// owns it.
VenueDialog::VenueDialog(
    VenueController& venue, SettingsModel* settings, SoundOutput* sound, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , venue_(venue)
    , settings_(settings)
    , sound_(sound)
{
    // The style sheet below selects the window by this name, so the two must change together. The
    // selector keeps the navy background from being applied to the child widgets as well.
    setObjectName(QStringLiteral("venue_dialog"));
    setWindowTitle(QStringLiteral("Venue"));
    setStyleSheet(QStringLiteral("QWidget#venue_dialog { background-color: %1; }"
                                 "QLabel { color: white; }"
                                 "QRadioButton { color: white; }")
                      .arg(NAVY));
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(16, 16, 16, 16);
    columns->setSpacing(20);
    auto* left = new QVBoxLayout();
    left->setSpacing(8);
    left->addWidget(name_part());
    left->addWidget(pictures_part());
    left->addWidget(accent_part());
    left->addWidget(tv_part());
    // Without a sound output there is no list of devices, and `show_venue` skips filling it.
    if (sound_)
        left->addWidget(sound_part());
    if (settings_)
        left->addWidget(defaults_part());
    left->addStretch(1);
    columns->addLayout(left, 1);
    columns->addWidget(previews_part(), 0, Qt::AlignTop);

    // Connected only after the panels are built, because `show_venue` writes straight into their
    // controls. The signal comes with changes only, so the first filling is a direct call.
    connect(&venue_, &VenueController::venue_changed, this, &VenueDialog::show_venue);
    show_venue(venue_.venue());
}

VenueDialog::~VenueDialog()
{
    // The handler of a running load draws on this dialog's labels, so it is let go before they are
    // destroyed.
    loading_.reset();
    // The entries lose the keyboard as the window is taken apart, after this destructor: their
    // "left the entry" would then reach a dialog that is no longer there.
    name_->disconnect(this);
    accent_->disconnect(this);
}

QWidget* VenueDialog::name_part()
{
    auto* part = make_panel(this, QString());
    auto* column = bare_column(part);
    column->setSpacing(4);
    column->addWidget(heading(part, QStringLiteral("NAME")));
    name_ = new QLineEdit(part);
    name_->setObjectName(QStringLiteral("venue_name"));
    name_->setAccessibleName(QStringLiteral("Venue name"));
    name_->setPlaceholderText(QString::fromLatin1(BRAND_CAPTION));
    // Keeps an overlong name from being typed at all; the controller still checks the rest of the
    // name and may refuse it.
    name_->setMaxLength(MAX_VENUE_NAME);
    name_->setClearButtonEnabled(true);
    // Taken when the host leaves the entry or presses Return, not at every letter.
    connect(name_, &QLineEdit::editingFinished, this, [this] {
        // Only what the host typed: an entry left after the venue changed elsewhere (the
        // master reset) must not bring its old text back.
        if (!name_->isModified())
            return;
        // Must come before `set_name`: a refusal raises `venue_changed` during that call, and
        // `show_venue` leaves an entry alone while it counts as modified. With the mark still set,
        // the refused text would stay.
        name_->setModified(false);
        // Leaving the entry with the stored name in it causes no write.
        if (name_->text() != shown_.name)
            venue_.set_name(name_->text());
    });
    column->addWidget(name_);
    column->addWidget(note(part, QString(),
        QStringLiteral("The caption of the cards, the TV, the phones and this window's header; "
                       "empty for the program's own.")));
    return part;
}

QWidget* VenueDialog::pictures_part()
{
    auto* part = make_panel(this, QString());
    auto* grid = new QGridLayout(part);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(heading(part, QStringLiteral("PICTURES")), 0, 0, 1, 4);
    // This array and the two below follow the order of `PICTURES`, and one index serves all four.
    const QString labels[] = { QStringLiteral("Logo:"), QStringLiteral("QR picture:"),
        QStringLiteral("TV background:") };
    const char* choose_names[] = { "btn_venue_logo", "btn_venue_qr", "btn_venue_tv_background" };
    const char* clear_names[]
        = { "btn_venue_logo_clear", "btn_venue_qr_clear", "btn_venue_tv_background_clear" };
    for (int i = 0; i < 3; ++i) {
        // Copied out of the table so that each button's command can capture its own kind by value;
        // the loop index is gone by the time of a click.
        const VenuePicture which = PICTURES[i];
        grid->addWidget(new QLabel(labels[i], part), i + 1, 0);
        thumbs_[i] = new QLabel(part);
        thumbs_[i]->setObjectName(QStringLiteral("venue_thumb_%1").arg(i));
        // The fixed size keeps the rows from moving when a picture arrives or is cleared.
        thumbs_[i]->setFixedSize(THUMB, THUMB);
        thumbs_[i]->setAlignment(Qt::AlignCenter);
        thumbs_[i]->setStyleSheet(QStringLiteral("QLabel { background-color: %1; }").arg(PANEL));
        grid->addWidget(thumbs_[i], i + 1, 1);
        grid->addWidget(small_button(part, choose_names[i], QStringLiteral("CHOOSE…"),
                            [this, which] { venue_.choose_picture(which); }),
            i + 1, 2);
        grid->addWidget(small_button(part, clear_names[i], QStringLiteral("PROGRAM'S OWN"),
                            [this, which] { venue_.clear_picture(which); }),
            i + 1, 3);
    }
    // Row 0 holds the heading and rows 1 to 3 the pictures, so the note goes into row 4; another
    // kind of picture would need it moved down.
    grid->addWidget(note(part, QString(),
                        QStringLiteral("A PNG or JPEG picture, copied into the data folder. The "
                                       "QR picture (the venue's page, say) also shows under "
                                       "\"Host Check in\".")),
        4, 0, 1, 4);
    return part;
}

QWidget* VenueDialog::accent_part()
{
    auto* part = make_panel(this, QString());
    auto* column = bare_column(part);
    column->setSpacing(4);
    column->addWidget(heading(part, QStringLiteral("ACCENT COLOUR")));
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    for (const char* swatch : SWATCHES) {
        const QColor colour(QString::fromLatin1(swatch));
        auto* button = create_mac_button(
            part, QString(),
            [this, colour] {
                // The program's own pink is stored as no accent at all, so choosing it is the same
                // as going back to the program's colour.
                venue_.set_accent(
                    colour == QColor(TAVIX_PINK) ? std::nullopt : std::optional<QColor>(colour));
            },
            colour.name());
        button->setFixedSize(26, 26);
        button->setAccessibleName(colour.name());
        row->addWidget(button);
    }
    accent_ = new QLineEdit(part);
    accent_->setObjectName(QStringLiteral("venue_accent"));
    accent_->setAccessibleName(QStringLiteral("Accent colour"));
    // A "#" and six hex digits.
    accent_->setMaxLength(7);
    accent_->setFixedWidth(90);
    // Fewer than six digits must pass, or a colour could not be typed one digit at a time. A short
    // text such as "#12f" is therefore acceptable to the entry, and the length is checked again
    // once editing ends.
    accent_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("#[0-9a-fA-F]{0,6}")), accent_));
    connect(accent_, &QLineEdit::editingFinished, this, [this] {
        if (!accent_->isModified())
            return;
        // Cleared before either way out below, since `show_venue` rewrites only an entry that is
        // not modified.
        accent_->setModified(false);
        const QString text = accent_->text();
        // An unfinished colour is dropped and the stored one put back: "#12f" has 4 characters and
        // is dropped, "#12ff00" has 7 and is taken.
        if (text.size() != 7)
            return show_venue(shown_);
        const QColor colour(text);
        venue_.set_accent(
            colour == QColor(TAVIX_PINK) ? std::nullopt : std::optional<QColor>(colour));
    });
    row->addWidget(accent_);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(note(part, QString(),
        QStringLiteral("The TV's revealed title, pattern and winner check; pink is the "
                       "program's own.")));
    return part;
}

QWidget* VenueDialog::tv_part()
{
    auto* part = make_panel(this, QString());
    auto* grid = new QGridLayout(part);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(heading(part, QStringLiteral("TV")), 0, 0, 1, 3);
    described_ = new QRadioButton(QStringLiteral("As always"), part);
    described_->setObjectName(QStringLiteral("venue_layout_described"));
    columns_ = new QRadioButton(QStringLiteral("Titles in columns"), part);
    columns_->setObjectName(QStringLiteral("venue_layout_columns"));
    colour_indicator(described_, NAVY);
    colour_indicator(columns_, NAVY);
    // The group makes the two buttons exclude each other, which `show_venue` relies on when it
    // sets them.
    auto* group = new QButtonGroup(part);
    group->addButton(described_);
    group->addButton(columns_);
    // `clicked` comes from the host's own click and not from `setChecked`, so showing a stored
    // layout does not write it again.
    connect(described_, &QRadioButton::clicked, this,
        [this] { venue_.set_tv_layout(TvLayout::described); });
    connect(columns_, &QRadioButton::clicked, this,
        [this] { venue_.set_tv_layout(TvLayout::columns); });
    grid->addWidget(new QLabel(QStringLiteral("Layout:"), part), 1, 0);
    grid->addWidget(described_, 1, 1);
    grid->addWidget(columns_, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Display:"), part), 2, 0);
    display_ = new QComboBox(part);
    display_->setObjectName(QStringLiteral("venue_tv_display"));
    display_->setAccessibleName(QStringLiteral("TV display"));
    // `activated` is sent only for a choice by the host, so refilling the list stores nothing. The
    // entry's data is the bare screen name; its text also carries the size.
    connect(display_, &QComboBox::activated, this,
        [this](int index) { venue_.set_tv_display(display_->itemData(index).toString()); });
    grid->addWidget(display_, 2, 1, 1, 2);
    grid->addWidget(note(part, QString(),
                        QStringLiteral("\"OPEN TV SCREEN\" fills this display when it is "
                                       "connected, and never the console's own.")),
        3, 0, 1, 3);
    // Displays come and go (an HDMI cable plugged in): the list follows.
    for (const auto signal : { &QGuiApplication::screenAdded, &QGuiApplication::screenRemoved })
        connect(qGuiApp, signal, this, [this] { fill_displays(shown_.tv_display); });
    return part;
}

QWidget* VenueDialog::sound_part()
{
    auto* part = make_panel(this, QString());
    auto* grid = new QGridLayout(part);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(heading(part, QStringLiteral("SOUND")), 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Output:"), part), 1, 0);
    device_ = new QComboBox(part);
    device_->setObjectName(QStringLiteral("venue_audio_device"));
    device_->setAccessibleName(QStringLiteral("Sound output"));
    connect(device_, &QComboBox::activated, this, [this](int index) {
        // The entry for the system's default carries an empty text, which is what the message
        // below tests for.
        const QString device = device_->itemData(index).toString();
        // A text returned here is shown in place of the usual "Playing on" message.
        const std::optional<QString> told = sound_->choose(device);
        sound_message_->setText(told
                ? *told
                : QStringLiteral("Playing on %1.")
                      .arg(device.isEmpty() ? QStringLiteral("the system's default output")
                                            : QStringLiteral("\"%1\"").arg(device)));
        // Stored whichever message was shown. The `venue_changed` that follows fills the list
        // again from the sound output's wanted device.
        venue_.set_audio_device(device);
    });
    grid->addWidget(device_, 1, 1);
    grid->addWidget(small_button(part, "btn_venue_test_sound", QStringLiteral("TEST SOUND"),
                        [this] {
                            sound_message_->setText(sound_->test_sound()
                                    ? QStringLiteral("A short chime on the output.")
                                    : QStringLiteral("No sound output is open."));
                        }),
        1, 2);
    // Made after the commands that write to it, which works because they reach it through the
    // dialog and run only on a later click or choice.
    sound_message_ = note(part, QStringLiteral("venue_sound_message"));
    grid->addWidget(sound_message_, 2, 0, 1, 3);
    // The list of devices takes the spare width; the label and the test button keep theirs.
    grid->setColumnStretch(1, 1);
    // A device plugged in shows in the list at once.
    connect(&sound_->watch(), &AudioDeviceWatch::devices_changed, this, &VenueDialog::fill_devices);
    return part;
}

QWidget* VenueDialog::defaults_part()
{
    auto* part = make_panel(this, QString());
    auto* column = bare_column(part);
    column->setSpacing(4);
    column->addWidget(heading(part, QStringLiteral("DEFAULTS")));
    auto* row = new QHBoxLayout();
    // The settings are read at the moment of the click, so what is saved is what the console holds
    // then, not what it held when the dialog opened.
    row->addWidget(small_button(
        part, "btn_venue_save_defaults", QStringLiteral("SAVE AS VENUE DEFAULTS"),
        [this] { venue_.save_defaults(settings_->get()); }, QStringLiteral("#0d9488")));
    row->addWidget(small_button(part, "btn_venue_clear_defaults",
        QStringLiteral("PROGRAM'S DEFAULTS"), [this] { venue_.clear_defaults(); }));
    column->addLayout(row);
    // Stays empty until `show_defaults` writes it. `show_venue` tests this pointer to learn
    // whether the panel was built.
    defaults_ = note(part, QStringLiteral("venue_defaults_text"));
    column->addWidget(defaults_);
    return part;
}

QWidget* VenueDialog::previews_part()
{
    auto* part = make_panel(this, QString());
    auto* column = bare_column(part);
    column->setSpacing(6);
    column->addWidget(heading(part, QStringLiteral("A CARD")));
    card_preview_ = new QLabel(part);
    card_preview_->setObjectName(QStringLiteral("venue_card_preview"));
    // `draw_previews` asks for a card of this label's width, so the fixed size also settles how
    // large the card is drawn.
    card_preview_->setFixedSize(400, 247);
    column->addWidget(card_preview_);
    column->addWidget(heading(part, QStringLiteral("THE TV")));
    tv_preview_ = new QLabel(part);
    tv_preview_->setObjectName(QStringLiteral("venue_tv_preview"));
    // The shape of a 16:9 screen: 400 × 9 / 16 = 225.
    tv_preview_->setFixedSize(400, 225);
    column->addWidget(tv_preview_);
    column->addStretch(1);
    return part;
}

void VenueDialog::show_venue(const Venue& venue)
{
    // Set first, because the drawing at the end reads `shown_` and not the argument. The accent
    // entry passes `shown_` itself when it only wants its text put back.
    shown_ = venue;
    // A name still being typed is left alone, as this also runs for changes to other values, such
    // as a new TV layout. `setText` leaves the entry unmodified, so later changes go on reaching
    // it.
    if (!name_->isModified())
        name_->setText(venue.name);
    // With no accent stored there is still a colour to show, so the entry is filled from the
    // colour in use rather than from the optional value.
    if (!accent_->isModified())
        accent_->setText(venue_accent(venue).name());
    // Qt does not let the checked button of an exclusive group be unchecked directly. Both are
    // set, and the call that passes true does the switching.
    described_->setChecked(venue.tv_layout == TvLayout::described);
    columns_->setChecked(venue.tv_layout == TvLayout::columns);
    fill_displays(venue.tv_display);
    if (device_)
        fill_devices();
    if (defaults_)
        show_defaults(venue);
    load_previews(venue);
}

void VenueDialog::show_defaults(const Venue& venue)
{
    defaults_->setText(venue.defaults
            ? QStringLiteral("Every start begins from: ") + defaults_text(*venue.defaults)
            : QStringLiteral("Every start begins from the program's own settings."));
}

void VenueDialog::fill_displays(const QString& chosen)
{
    // Clearing and refilling moves the current entry several times; no listener should take those
    // steps for a choice.
    const QSignalBlocker block(display_);
    display_->clear();
    display_->addItem(QStringLiteral("Any display but the console's"), QString());
    for (const QScreen* screen : QGuiApplication::screens())
        display_->addItem(QStringLiteral("%1 (%2 × %3)")
                              .arg(screen->name())
                              .arg(screen->size().width())
                              .arg(screen->size().height()),
            screen->name());
    // The search goes by the stored name in the entry's data, so a screen whose size has changed
    // is still found.
    int index = display_->findData(chosen);
    if (index < 0 && !chosen.isEmpty()) {
        // Chosen on another night: kept, and shown, though not connected now.
        display_->addItem(QStringLiteral("%1 (not connected)").arg(chosen), chosen);
        // The entry just added is the last one: with the first entry and one connected screen
        // before it, the count is 3 and the index 2.
        index = display_->count() - 1;
    }
    // A search that found nothing gives -1, which would leave the box blank; the first entry is
    // shown instead.
    display_->setCurrentIndex(std::max(0, index));
}

void VenueDialog::fill_devices()
{
    const QSignalBlocker block(device_);
    // Asked of the sound output rather than read from `shown_`, since this also runs when a device
    // comes or goes, with no venue passed along.
    const QString chosen = sound_->wanted();
    device_->clear();
    device_->addItem(QStringLiteral("The system's default"), QString());
    for (const QString& device : sound_->devices())
        device_->addItem(device, device);
    int index = device_->findData(chosen);
    // A wanted device that is missing from the list stays as an entry of its own, so that
    // refilling does not make the box show the default in its place.
    if (index < 0 && !chosen.isEmpty()) {
        device_->addItem(QStringLiteral("%1 (not connected)").arg(chosen), chosen);
        index = device_->count() - 1;
    }
    device_->setCurrentIndex(std::max(0, index));
}

void VenueDialog::load_previews(const Venue& venue)
{
    const ResourceFiles files = venue_.shown_pictures();
    // Only the picture files and the layout decide whether anything must be read again; a new name
    // or accent just redraws. `loaded_once_` makes the first call load even if the files happen to
    // equal the initial empty set.
    const bool same = loaded_once_ && files.logo_path == loaded_for_.logo_path
        && files.qr_path == loaded_for_.qr_path && files.tv_bg_path == loaded_for_.tv_bg_path
        && files.has_logo == loaded_for_.has_logo && files.has_qr == loaded_for_.has_qr
        && files.has_tv_bg == loaded_for_.has_tv_bg && venue.tv_layout == loaded_layout_;
    if (same) {
        draw_previews();
        return;
    }
    // Noted before the job starts and not when it ends, so that a further `venue_changed` during
    // the load finds the same files and does not start a second job for them.
    loaded_once_ = true;
    loaded_for_ = files;
    loaded_layout_ = venue.tv_layout;
    const TvLayout layout = venue.tv_layout;
    // The venue's pictures may be large photos: read and scaled as a job, the previews drawn
    // with the pictures of before meanwhile.
    draw_previews();
    // The job gets copies of the files and the layout, because it runs on another thread and must
    // not read the dialog's members.
    const std::optional<QFuture<PreviewPictures>> job
        = venue_.workers().start<PreviewPictures>([files, layout](QPromise<PreviewPictures>& p) {
              p.addResult(load_preview_pictures(files, layout));
          });
    if (!job) {
        // Read on the UI thread instead: the window pauses for the time it takes, but the previews
        // still come.
        preview_pictures_ = load_preview_pictures(files, layout); // no thread to be had
        draw_previews();
        return;
    }
    loading_.follow(*job, this, [this](const QFuture<PreviewPictures>& done) {
        // A job that ended without a result leaves the earlier pictures in place.
        if (done.resultCount() > 0)
            preview_pictures_ = done.result();
        // Drawn from `shown_` as it is by now, so a name or accent changed during the load is not
        // lost.
        draw_previews();
    });
}

void VenueDialog::draw_previews()
{
    card_preview_->setPixmap(
        QPixmap::fromImage(card_preview(shown_, preview_pictures_, card_preview_->width())));
    tv_preview_->setPixmap(
        QPixmap::fromImage(tv_preview(shown_, preview_pictures_, tv_preview_->size())));
    for (int i = 0; i < 3; ++i) {
        // The thumbnails reuse the pictures loaded for the previews, so they need no reading of
        // their own; the order is that of `PICTURES`.
        const QImage& source = i == 0 ? preview_pictures_.card_logo
            : i == 1                  ? preview_pictures_.card_qr
                                      : preview_pictures_.background;
        // A missing picture clears the thumbnail, so that a cleared one does not stay on view. The
        // shape is kept within the square: 1920 × 1080 becomes 48 × 27.
        thumbs_[i]->setPixmap(source.isNull() ? QPixmap()
                                              : QPixmap::fromImage(source.scaled(THUMB, THUMB,
                                                  Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
}

} // namespace tunelot
