// The control window's own kinds of widget.
#include "common/ui/control_widgets.h"

#include "common/brand.h"
#include "common/ui/widgets.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QWheelEvent>

namespace tunelot {

WrappedLabel::WrappedLabel(const QString& text, int wrap_width, QWidget* parent)
    : QLabel(text, parent)
    , wrap_width_(wrap_width)
{
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
}

// Measures the text in a rectangle wrap_width_ wide and tall enough never to limit it, breaking
// inside a word that is wider than a line, then adds the contents margins. With a wrap width of
// 200, a text measuring 120 by 16 asks for just that plus margins; a longer one asks for at most
// 200 plus margins and grows in height.
QSize WrappedLabel::sizeHint() const
{
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, wrap_width_, 100000),
        Qt::AlignHCenter | Qt::TextWordWrap | Qt::TextWrapAnywhere, this->text());
    const QMargins m = contentsMargins();
    return QSize(std::min(text.width(), wrap_width_) + m.left() + m.right(),
        text.height() + m.top() + m.bottom());
}

GameSelector::GameSelector(QWidget* parent)
    : QComboBox(parent)
{
    // The wheel passes over it without taking the focus.
    setFocusPolicy(Qt::StrongFocus);
}

void GameSelector::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

SteadySlider::SteadySlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

void SteadySlider::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

namespace {

// True for the keys that would change the choice while the list is closed; keyPressEvent drops
// those. The open list is a popup that receives its own keys, so moving through it is not
// affected.
bool steps_through_games(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Alt with an arrow opens the list, as F4 and the space bar do.
        return !(event.modifiers() & Qt::AltModifier);
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    // Space is printable, so without a case of its own it would count as type-ahead below and
    // could no longer open the list.
    case Qt::Key_Space:
        return false;
    // Keys without text, such as F4, and those whose text is a control character, such as Return,
    // give false and reach QComboBox.
    default:
        // Type-ahead: a printable character picks the next game starting with it.
        return !event.text().isEmpty() && event.text().front().isPrint();
    }
}

// The handle's negative margin lets it stand out 5 pixels above and below the 6 pixel groove, 16
// pixels in all. The sub-page is the filled part from the minimum up to the handle.
QString slider_style(const QString& bg)
{
    return QStringLiteral(
        "QSlider { background-color: %1; }"
        "QSlider::groove:horizontal { height: 6px; border-radius: 3px; "
        "background-color: %2; }"
        "QSlider::sub-page:horizontal { border-radius: 3px; background-color: %3; }"
        "QSlider::handle:horizontal { width: 14px; margin: -5px 0; border-radius: 7px; "
        "background-color: #e2e8f0; }")
        .arg(bg, QString::fromLatin1(TAVIX_NAVY), QString::fromLatin1(TAVIX_PINK));
}

} // namespace

void GameSelector::keyPressEvent(QKeyEvent* event)
{
    if (steps_through_games(*event)) {
        // An ignored key goes on to the parent widget, so it can still serve the window around the
        // box.
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

DoubleClickFilter::DoubleClickFilter(QObject* parent, std::function<void()> command)
    : QObject(parent)
    , command_(std::move(command))
{ }

bool DoubleClickFilter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        command_();
    // The double click still reaches the watched widget after the command has run, so the command
    // must leave that widget alive.
    return false;
}

void colour_indicator(QAbstractButton* button, const QString& bg)
{
    // The button's own class name as selector, as in "QCheckBox { ... }", keeps the colours off
    // its tooltip. It must be a class outside any namespace, since style sheets write "::" in
    // another way.
    button->setStyleSheet(QStringLiteral("%1 { color: white; background-color: %2; }")
                              .arg(QString::fromLatin1(button->metaObject()->className()), bg));
    // Through the palette, so the platform style still draws the indicator's shape.
    QPalette palette = button->palette();
    palette.setColor(QPalette::Base, QColor(QString::fromLatin1(TAVIX_NAVY)));
    palette.setColor(QPalette::Text, Qt::white);
    button->setPalette(palette);
}

// The settings are held by reference in the connections, so the model must outlive the slider. The
// slider is the context of both, and they end with it.
QWidget* make_slider(QWidget* parent, const QString& name, int minimum, int maximum,
    SettingsModel& settings, int Settings::*field, const QString& bg)
{
    const int now = settings.get().*field;
    auto* box = make_panel(parent, name + QStringLiteral("_box"), bg);
    auto* layout = bare_column(box);
    auto* value = make_label(box, name + QStringLiteral("_value"), QString::number(now), QFont(),
        QStringLiteral("white"), bg);
    value->setAlignment(Qt::AlignCenter);
    auto* slider = new SteadySlider(box);
    slider->setObjectName(name);
    // The range comes before the value: a new QSlider runs from 0 to 99, so a stored 100 would be
    // cut to 99.
    slider->setRange(minimum, maximum);
    slider->setValue(now);
    slider->setFixedWidth(120);
    slider->setStyleSheet(slider_style(bg));
    // Connected after the first setValue, so building the slider writes nothing to the settings.
    // The update emits changed, which sets the slider to the value it already has; QSlider then
    // stays silent and the round trip ends.
    QObject::connect(slider, &QSlider::valueChanged, slider, [&settings, field, value](int v) {
        value->setText(QString::number(v));
        settings.update([&](Settings& s) { s.*field = v; });
    });
    // A value outside the range is clamped and written back: with a range of 30 to 100 and the
    // slider at 60, a setting of 120 moves it to 100, and valueChanged stores 100.
    QObject::connect(&settings, &SettingsModel::changed, slider,
        [&settings, field, slider] { slider->setValue(settings.get().*field); });
    layout->addWidget(value);
    layout->addWidget(slider);
    return box;
}

namespace {

// The shared body of both make_entry overloads: the field's type picks the from_text that reads
// the number. As with the sliders, the model must outlive the entry.
template <class Setting>
QLineEdit* make_bound_entry(
    QWidget* parent, const QString& name, SettingsModel& settings, Setting Settings::*field)
{
    auto* entry = new QLineEdit((settings.get().*field).text, parent);
    entry->setObjectName(name);
    entry->setFixedWidth(entry->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 14);
    QObject::connect(
        entry, &QLineEdit::textChanged, entry, [&settings, field](const QString& text) {
            // Runs at every keystroke, so half-typed text is stored too: typing "42" stores "4"
            // first. A text that is no number is kept with an empty value.
            settings.update([&](Settings& s) { s.*field = Setting::from_text(text); });
        });
    QObject::connect(&settings, &SettingsModel::changed, entry, [&settings, field, entry] {
        const QString& text = (settings.get().*field).text;
        // setText moves the cursor to the end and clears the undo history even for the same text.
        // Without this test, each key typed in the middle of the entry would throw the cursor to
        // its end.
        if (entry->text() != text)
            entry->setText(text);
    });
    return entry;
}

} // namespace

QLineEdit* make_entry(
    QWidget* parent, const QString& name, SettingsModel& settings, WholeSetting Settings::*field)
{
    return make_bound_entry(parent, name, settings, field);
}

QLineEdit* make_entry(
    QWidget* parent, const QString& name, SettingsModel& settings, RealSetting Settings::*field)
{
    return make_bound_entry(parent, name, settings, field);
}

void bind_check(QAbstractButton* box, SettingsModel& settings, bool Settings::*field)
{
    // Set before connecting, so the starting state is not written back. Later echoes end because
    // setChecked emits toggled only when the state differs.
    box->setChecked(settings.get().*field);
    QObject::connect(box, &QAbstractButton::toggled, box,
        [&settings, field](bool on) { settings.update([&](Settings& s) { s.*field = on; }); });
    QObject::connect(&settings, &SettingsModel::changed, box,
        [&settings, field, box] { box->setChecked(settings.get().*field); });
}

void label_control(QLabel* label, QWidget* control)
{
    label->setBuddy(control);
    QString name = label->text();
    // Drops one closing colon, so "Start(s):" names the control "Start(s)"; a label without one is
    // used whole.
    if (name.endsWith(u':'))
        name.chop(1);
    control->setAccessibleName(name);
}

} // namespace tunelot
