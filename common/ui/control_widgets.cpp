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

// Measures the text wrapped at wrap_width_, with a height too large to limit it. A text 120 pixels
// wide under a wrap width of 300 asks for 120 plus the margins, so short labels stay narrow. A
// word longer than the line may break anywhere.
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

// Qt offers a key as ShortcutOverride before it tries the shortcuts. Accepting the plain space bar
// here makes it arrive as an ordinary key press, so a shortcut on the space bar does not fire
// while the selector has the focus, and keyPressEvent lets it through to open the list.
bool GameSelector::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    return QComboBox::event(event);
}

void GameSelector::wheelEvent(QWheelEvent* event)
{
    // An ignored wheel event goes on to the parent, so scrolling over the selector never changes
    // the game.
    event->ignore();
}

SteadySlider::SteadySlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    // The focus comes by a click alone; Tab and the wheel pass the slider by.
    setFocusPolicy(Qt::ClickFocus);
}

void SteadySlider::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

namespace {

// Tells which keys would change the chosen game without opening the list: Up, Page Down or "b" do,
// while Alt+Up, F4 and Escape do not.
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
    // Needs its own case, since a space is printable and would otherwise count as type-ahead
    // below.
    case Qt::Key_Space:
        return false;
    default:
        // Type-ahead: a printable character picks the next game starting with it.
        return !event.text().isEmpty() && event.text().front().isPrint();
    }
}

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
        // Ignored rather than swallowed, so the key travels on to the parent and can serve there.
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

DoubleClickFilter::DoubleClickFilter(QObject* parent, std::function<void()> command)
    : QObject(parent)
    , command_(std::move(command))
{ }

// Runs the command on a left double click and returns false, so the watched widget still handles
// the event itself. The constructor does not install the filter; whoever makes it must do so.
bool DoubleClickFilter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        command_();
    return false;
}

void colour_indicator(QAbstractButton* button, const QString& bg)
{
    // The class name as selector keeps the rule to this kind of button: a QCheckBox gets
    // "QCheckBox { … }".
    button->setStyleSheet(QStringLiteral("%1 { color: white; background-color: %2; }")
                              .arg(QString::fromLatin1(button->metaObject()->className()), bg));
    // Through the palette, so the platform style still draws the indicator's shape.
    QPalette palette = button->palette();
    palette.setColor(QPalette::Base, QColor(QString::fromLatin1(TAVIX_NAVY)));
    palette.setColor(QPalette::Text, Qt::white);
    button->setPalette(palette);
}

// Ties a slider and the number above it to one int field, both ways. A move to 70 writes 70 to the
// settings; when changed comes back, setValue(70) finds the value already there and emits nothing,
// which ends the round. The settings are held by reference and must outlive the slider.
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
    slider->setRange(minimum, maximum);
    // Set before the connections are made, so building the slider writes nothing to the settings.
    slider->setValue(now);
    slider->setFixedWidth(120);
    slider->setStyleSheet(slider_style(bg));
    QObject::connect(slider, &QSlider::valueChanged, slider, [&settings, field, value](int v) {
        value->setText(QString::number(v));
        settings.update([&](Settings& s) { s.*field = v; });
    });
    QObject::connect(&settings, &SettingsModel::changed, slider,
        [&settings, field, slider] { slider->setValue(settings.get().*field); });
    layout->addWidget(value);
    layout->addWidget(slider);
    return box;
}

SettingNumberValidator::SettingNumberValidator(EntryRange range, QObject* parent)
    : QValidator(parent)
    , range_(range)
{ }

// Judges the text at every keystroke. With a range of 10 to 300, "5" is Intermediate because more
// digits can still bring it into range, "42" is Acceptable and "301" is refused. A sign, a letter
// or a second point is refused at once.
QValidator::State SettingNumberValidator::validate(QString& input, int&) const
{
    // Where the comma is the decimal separator, hosts type one: it stands for the point.
    input.replace(u',', u'.');
    int points = 0;
    for (const QChar c : std::as_const(input)) {
        if (c == u'.') {
            if (++points > 1)
                return Invalid;
        } else if (c < u'0' || c > u'9') {
            return Invalid;
        }
    }
    if (input.isEmpty() || input == QStringLiteral("."))
        return Intermediate;
    const double value = input.toDouble();
    if (value > range_.maximum)
        return Invalid;
    return value < range_.minimum ? Intermediate : Acceptable;
}

namespace {

// Return and Escape leave the entry; whatever text is left unfinished goes back to the
// setting's own as the entry is left.
class EntryLeaving final : public QObject
{
public:
    EntryLeaving(QLineEdit* entry, std::shared_ptr<QString> taken)
        : QObject(entry)
        , entry_(entry)
        , taken_(std::move(taken))
    { }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                // Clearing the focus sends a FocusOut through this same filter, so Return and
                // Escape also restore an unfinished text. The key is then swallowed and does not
                // reach the entry or its parents.
                entry_->clearFocus();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && !entry_->hasAcceptableInput()) {
            entry_->setText(*taken_);
        }
        return false;
    }

private:
    QLineEdit* entry_;
    // Shared with the handlers in make_bound_entry, so this is the text last taken and not the one
    // from when the entry was made.
    std::shared_ptr<QString> taken_;
};

// Ties an entry to one setting, both ways, with `taken` telling the entry's own changes from
// outside ones. With a range of 10 to 99 and "42" taken, typing "5" changes neither the setting
// nor `taken`; going on to "50" changes both. Leaving at "5" brings "42" back.
template <class Setting>
QLineEdit* make_bound_entry(QWidget* parent, const QString& name, SettingsModel& settings,
    Setting Settings::*field, EntryRange range)
{
    auto* entry = new QLineEdit((settings.get().*field).text, parent);
    entry->setObjectName(name);
    entry->setFixedWidth(entry->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 14);
    entry->setMaxLength(8);
    entry->setValidator(new SettingNumberValidator(range, entry));
    // The setting's text as the entry last took it or was given it: a text still on its way
    // to a number is not the setting's, and another setting's change leaves it alone.
    auto taken = std::make_shared<QString>((settings.get().*field).text);
    entry->installEventFilter(new EntryLeaving(entry, taken));
    QObject::connect(entry, &QLineEdit::textChanged, entry,
        [&settings, field, entry, taken](const QString& text) {
            if (!entry->hasAcceptableInput())
                return;
            *taken = text;
            // `taken` is already updated here, so the changed signal this causes finds the same
            // text and leaves the entry alone.
            settings.update([&](Settings& s) { s.*field = Setting::from_text(text); });
        });
    QObject::connect(&settings, &SettingsModel::changed, entry, [&settings, field, entry, taken] {
        const QString& text = (settings.get().*field).text;
        if (text == *taken)
            return;
        *taken = text;
        // Setting an equal text again would move the cursor to the end, so it is skipped.
        if (entry->text() != text)
            entry->setText(text);
    });
    return entry;
}

} // namespace

QLineEdit* make_entry(QWidget* parent, const QString& name, SettingsModel& settings,
    WholeSetting Settings::*field, EntryRange range)
{
    return make_bound_entry(parent, name, settings, field, range);
}

QLineEdit* make_entry(QWidget* parent, const QString& name, SettingsModel& settings,
    RealSetting Settings::*field, EntryRange range)
{
    return make_bound_entry(parent, name, settings, field, range);
}

// Ties a checkable button to one bool field, both ways. toggled is emitted only when the state
// really changes, so the setChecked that answers changed does not start another round.
void bind_check(QAbstractButton* box, SettingsModel& settings, bool Settings::*field)
{
    box->setChecked(settings.get().*field);
    QObject::connect(box, &QAbstractButton::toggled, box,
        [&settings, field](bool on) { settings.update([&](Settings& s) { s.*field = on; }); });
    QObject::connect(&settings, &SettingsModel::changed, box,
        [&settings, field, box] { box->setChecked(settings.get().*field); });
}

void label_control(QLabel* label, QWidget* control)
{
    // As the label's buddy, the control takes the focus when the label's mnemonic, if it has one,
    // is pressed.
    label->setBuddy(control);
    QString name = label->text();
    if (name.endsWith(u':'))
        name.chop(1);
    // Screen readers get the label's words without the colon: "TV Font:" is announced as "TV
    // Font".
    control->setAccessibleName(name);
}

} // namespace tunelot
