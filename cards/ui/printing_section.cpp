// "2. PRINTING": the card font slider, the cards-per-sheet choice and "GENERATE PDF CARDS".
#include "cards/ui/cards_controller.h"
#include "common/brand.h"
#include "common/settings_model.h"
#include "common/ui/control_widgets.h"
#include "common/ui/widgets.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tunelot {

namespace {

// A row of radio buttons bound both ways to one setting: each names a value of `field`; the
// buttons are named `prefix` and their value's text.
template <class Value>
QWidget* choice_row(QWidget* parent, const QString& name, SettingsModel& settings,
    Value Settings::*field, const std::vector<std::pair<Value, QString>>& choices,
    QString (*value_text)(Value), const QString& prefix)
{
    const QString bg = from_palette(PRINT_BG);
    auto* panel = make_panel(parent, name, bg);
    auto* row = bare_row(panel);
    // Each call makes its own exclusive group, so picking a paper leaves the cards-per-sheet
    // choice alone.
    auto* group = new QButtonGroup(panel);
    for (const auto& [value, text] : choices) {
        auto* radio = new QRadioButton(text, panel);
        radio->setObjectName(prefix + value_text(value));
        colour_indicator(radio, bg);
        // Set before `toggled` is connected, so building the row does not write the setting back.
        radio->setChecked(settings.get().*field == value);
        group->addButton(radio);
        // `value` is copied because `choices` is a temporary that is gone once the row is built;
        // `settings` is held by reference and must outlive the buttons.
        QObject::connect(
            radio, &QRadioButton::toggled, radio, [&settings, field, value = value](bool on) {
                // Switching toggles two buttons, the old one off and the new one on. Acting on the
                // latter alone gives one update per switch.
                if (on)
                    settings.update([&](Settings& s) { s.*field = value; });
            });
        // Follows changes made elsewhere. With `radio` as the context, the connection ends with
        // the button.
        QObject::connect(
            &settings, &SettingsModel::changed, radio, [&settings, field, radio, value = value] {
                // After a click the button is already checked, so the change it caused stops here
                // instead of going round again.
                if (settings.get().*field == value && !radio->isChecked())
                    radio->setChecked(true);
            });
        place(row, radio, pad_x(10));
    }
    row->addStretch(1);
    return panel;
}

// The cards a sheet holds: the two described choices, and four beside them.
QWidget* layout_choice(QWidget* parent, SettingsModel& settings)
{
    // `generate_cards` copies this setting and the paper into the job's format, so a change made
    // while a batch is drawn counts from the next one.
    return choice_row<CardsPerSheet>(parent, QStringLiteral("layout_panel"), settings,
        &Settings::print_layout,
        { { CardsPerSheet::one, QStringLiteral("1 Card / Sheet") },
            { CardsPerSheet::two, QStringLiteral("2 Cards / Sheet") },
            { CardsPerSheet::four, QStringLiteral("4 Cards / Sheet") } },
        layout_text, QStringLiteral("radio_layout_"));
}

// The paper: US Letter, as always, or A4.
QWidget* paper_choice(QWidget* parent, SettingsModel& settings)
{
    return choice_row<Paper>(parent, QStringLiteral("paper_panel"), settings, &Settings::paper,
        { { Paper::letter, QStringLiteral("Letter") }, { Paper::a4, QStringLiteral("A4") } },
        paper_text, QStringLiteral("radio_paper_"));
}

} // namespace

// The controls share no state directly: the slider and both rows write to `settings_`, and
// `generate_cards` reads it when the button is clicked. No widget pointer is kept in the
// controller.
void CardsController::build_section(const Column& left)
{
    QWidget* parent = left.widget;
    const QString bg = from_palette(PRINT_BG);
    const QString white = QStringLiteral("white");
    place(left.layout,
        make_label(parent, QStringLiteral("heading_printing"), QStringLiteral("2. PRINTING"),
            heading_font(), white, from_palette(TAVIX_NAVY)),
        { 0, 10, 0, 0 }, Qt::AlignLeft);

    auto* font_panel = make_panel(parent, QStringLiteral("font_size_panel"), bg);
    auto* font_row = bare_row(font_panel);
    font_row->setContentsMargins(10, 10, 10, 10);
    QLabel* font_label = make_label(font_panel, QStringLiteral("lbl_card_font"),
        QStringLiteral("Font Size:"), QFont(), white, bg);
    font_row->addWidget(font_label, 0, Qt::AlignVCenter);
    QWidget* font_slider = make_slider(font_panel, QStringLiteral("slider_card_font"), 8, 16,
        settings_, &Settings::card_font_size, bg);
    // `make_slider` returns a widget that holds the slider, so the `QSlider` inside is looked up
    // for the label to refer to the control itself.
    label_control(font_label, font_slider->findChild<QSlider*>());
    place(font_row, font_slider, pad_x(10), Qt::AlignVCenter);
    font_row->addStretch(1);
    place(left.layout, font_panel, {});

    place(left.layout, layout_choice(parent, settings_), pad_y(2));
    place(left.layout, paper_choice(parent, settings_), pad_y(2));
    // The click handler captures the controller, which must therefore outlive the button's last
    // click.
    place(left.layout,
        named_button(
            parent, "btn_generate_cards", QStringLiteral("GENERATE PDF CARDS"),
            [this] { generate_cards(); }, from_palette(TAVIX_PINK)),
        pad_y(5));
}

} // namespace tunelot
