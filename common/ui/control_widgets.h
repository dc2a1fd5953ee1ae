// The control window's own kinds of widget: the game drop-down that only a deliberate choice
// changes, labels and panels with a natural size of their own, the double-click hook of the
// song list, and the settings' sliders and entries bound to their fields.
#pragma once

#include "common/settings_model.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QObject>
#include <QSize>
#include <QSlider>
#include <QValidator>
#include <functional>

class QAbstractButton;
class QLineEdit;
class QMouseEvent;

namespace tunelot {

// A widget whose natural size is set from outside (list views report a generic one).
template <class Base> class Hinted : public Base
{
public:
    using Base::Base;
    std::function<QSize(const Base&)> hint;
    QSize sizeHint() const override { return hint ? hint(*this) : Base::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return hint ? hint(*this).boundedTo(Base::minimumSizeHint()) : Base::minimumSizeHint();
    }
};

// A label whose text wraps at a fixed width: as wide as its text up to that width, and as tall
// as the wrapped lines (the toolkit's own guess for wrapped labels is far narrower).
class WrappedLabel final : public QLabel
{
public:
    WrappedLabel(const QString& text, int wrap_width, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return false; }

private:
    int wrap_width_;
};

// The right panel asks for 15 pixels more than its contents on every side; its full-width
// controls still span it, since only the request grows.
class RoomyPanel final : public QFrame
{
public:
    using QFrame::QFrame;
    QSize sizeHint() const override { return QFrame::sizeHint() + QSize(30, 30); }
    QSize minimumSizeHint() const override { return QFrame::minimumSizeHint() + QSize(30, 30); }
};

// The game drop-down. Choosing a game restarts the round, so only a deliberate choice may do
// it: a pick in the open list, or an entry reached with the keys in the open list and confirmed
// with Return. Closed, it ignores the mouse wheel (which then scrolls the window around it)
// and the keys that would step through the games or jump to one by its first letters.
class GameSelector final : public QComboBox
{
public:
    explicit GameSelector(QWidget* parent);

protected:
    // With the keyboard on it, the space bar opens its list rather than playing or pausing.
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The font sliders, under the same rule as the game drop-down: a wheel notch passing over one
// scrolls the window and never changes a size mid-round, and only a click gives it the keys.
class SteadySlider final : public QSlider
{
public:
    explicit SteadySlider(QWidget* parent);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// Runs the double-click command for double clicks of the first mouse button only.
class DoubleClickFilter final : public QObject
{
public:
    DoubleClickFilter(QObject* parent, std::function<void()> command);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> command_;
};

// Radio buttons and the check box: white text on the container's colour, and the indicator
// filled with the palette's navy, the tick or dot drawn in white on it.
void colour_indicator(QAbstractButton* button, const QString& bg);

// A horizontal slider 120 pixels long with its value shown above it in white, bound to the
// setting `field`: a move changes the setting at once, and a change of the setting moves it.
// The slider itself is named `name`, the box holding both `name`_box.
QWidget* make_slider(QWidget* parent, const QString& name, int minimum, int maximum,
    SettingsModel& settings, int Settings::*field, const QString& bg);

// The numbers a settings entry takes, in seconds.
struct EntryRange
{
    double minimum = 0;
    double maximum = 0;
};

// Takes what reads as a number of a setting and nothing else: digits and one decimal point (a
// comma typed for it is read as the point), at most the range's maximum. Below the minimum, or
// empty, the text is on its way to a number and is not yet taken.
class SettingNumberValidator final : public QValidator
{
public:
    SettingNumberValidator(EntryRange range, QObject* parent);
    State validate(QString& input, int& pos) const override;

private:
    EntryRange range_;
};

// A settings entry five characters wide holding the setting's text, bound both ways like the
// sliders: typing changes the setting at once (read into its number there). Only a number of
// its range is taken: any other key is refused, and a text left unfinished (emptied, or below
// the range) goes back to the setting's own when the entry is left. Return and Escape leave
// the entry, so the transport's keys work again.
QLineEdit* make_entry(QWidget* parent, const QString& name, SettingsModel& settings,
    WholeSetting Settings::*field, EntryRange range);
QLineEdit* make_entry(QWidget* parent, const QString& name, SettingsModel& settings,
    RealSetting Settings::*field, EntryRange range);

// A check box bound both ways to a yes/no setting.
void bind_check(QAbstractButton* box, SettingsModel& settings, bool Settings::*field);

// Names a control after the label that stands before it, for screen readers and automation
// ("Start(s)" rather than one of five nameless entries), and makes the label its buddy.
void label_control(QLabel* label, QWidget* control);

} // namespace tunelot
