// The edit dialog of one song: its artist, its start point (with the hook finder's proposal, to
// take over), a play time of its own and "PLAY FULL SONG", and an audition from the start typed.
// It is a window of its own that leaves the control window free, so the night goes on while
// the host edits; saving hands the notes to whoever opened it.
#pragma once

#include "notes/song_notes.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tunelot {

class SongDialog final : public QDialog
{
    Q_OBJECT

public:
    // `settings_start` and `settings_play` are what Start(s) and Play(s) say now, shown where
    // the song has no start or play time of its own.
    SongDialog(const QString& file, const QString& title, const SongNote& note,
        long long settings_start, long long settings_play, QWidget* parent);

    const QString& file() const { return file_; }
    // The notes as the entries say; nothing, and the reason shown, when an entry is not valid.
    std::optional<SongNote> entered() const;
    // The start the audition begins at: the one typed, else the one found, else Start(s);
    // nothing when the entry is not valid.
    std::optional<long long> audition_start() const;

Q_SIGNALS:
    void saved(const QString& file, const tunelot::SongNote& note);
    void audition_wanted(const QString& file, long long start_seconds);

private:
    void build_entries(QVBoxLayout* column, long long settings_play);
    void build_choices(QVBoxLayout* column);
    void save();
    void clear_start();
    void use_found();
    void show_problem(const QString& text) const;
    std::optional<std::optional<long long>> typed_seconds(
        const QLineEdit* entry, long long lowest, long long highest, const QString& what) const;

    QString file_;
    SongNote note_;
    long long settings_start_ = 0;
    QLineEdit* artist_ = nullptr;
    QLineEdit* start_ = nullptr;
    QLineEdit* play_ = nullptr;
    QCheckBox* full_ = nullptr;
    QLabel* found_ = nullptr;
    QPushButton* use_found_ = nullptr;
    QLabel* problem_ = nullptr;
};

} // namespace tunelot
