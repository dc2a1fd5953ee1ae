// "2. PRINTING": the card font slider, the cards-per-sheet choice and "GENERATE PDF CARDS".
#include "cards/ui/cards_controller.h"
#include "common/brand.h"
#include "common/settings.h"
#include "common/ui/control_widgets.h"
#include "common/ui/widgets.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tunelot {

namespace {

// The two radio buttons bound both ways to the layout setting.
QWidget* layout_choice(QWidget* parent, SettingsModel& settings)
{
    const QString bg = from_palette(PRINT_BG);
    auto* panel = make_panel(parent, QStringLiteral("layout_panel"), bg);
    auto* row = bare_row(panel);
    auto* group = new QButtonGroup(panel);
    const std::pair<PrintLayout, QString> choices[] = {
        { PrintLayout::OnePerSheet, QStringLiteral("1 Card / Sheet") },
        { PrintLayout::TwoPerSheet, QStringLiteral("2 Cards / Sheet") },
    };
    for (const auto& [layout, text] : choices) {
        auto* radio = new QRadioButton(text, panel);
        radio->setObjectName(QStringLiteral("radio_layout_") + print_layout_value(layout));
        colour_indicator(radio, bg);
        radio->setChecked(settings.get().print_layout == layout);
        group->addButton(radio);
        QObject::connect(
            radio, &QRadioButton::toggled, radio, [&settings, layout = layout](bool on) {
                if (on)
                    settings.update([&](Settings& s) { s.print_layout = layout; });
            });
        QObject::connect(
            &settings, &SettingsModel::changed, radio, [&settings, radio, layout = layout] {
                if (settings.get().print_layout == layout && !radio->isChecked())
                    radio->setChecked(true);
            });
        place(row, radio, pad_x(10));
    }
    row->addStretch(1);
    return panel;
}

} // namespace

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
    label_control(font_label, font_slider->findChild<QSlider*>());
    place(font_row, font_slider, pad_x(10), Qt::AlignVCenter);
    font_row->addStretch(1);
    place(left.layout, font_panel, {});

    place(left.layout, layout_choice(parent, settings_), pad_y(2));
    place(left.layout,
        named_button(
            parent, "btn_generate_cards", QStringLiteral("GENERATE PDF CARDS"),
            [this] { generate_cards(); }, from_palette(TAVIX_PINK)),
        pad_y(5));
}

} // namespace tunelot
