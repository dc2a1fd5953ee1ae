// "USER MANUAL" and "MASTER RESET".
#include "app/tavix_bingo_app.h"
#include "cards/card_store.h"
#include "common/brand.h"
#include "common/store_writer.h"
#include "common/stored_damage.h"
#include "common/ui/host_dialogs.h"
#include "library/ui/library_controller.h"
#include "notes/ui/song_notes_controller.h"
#include "phones/ui/phones_controller.h"
#include "round/round.h"
#include "venue/ui/venue_controller.h"
#include "verify/ui/patterns_controller.h"

#include <QComboBox>
#include <QDir>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace tunelot;

namespace {

QString the_patterns_section();

// What the console does beyond the night the guide above walks through, for the host; it
// follows the guide in the manual window, which stays as it is.
QString beyond_the_guide()
{
    const QString text = QStringLiteral(
        "\n"
        "6. KEYS OF THE PLAYER\n"
        "   - Space: PLAY / PAUSE.  N: NEXT SONG >>.  T: TALKOVER.\n"
        "   - A keyboard's play/pause and next-track keys work too.\n"
        "   - No key deletes or stops anything. While you type in a box the keys are text:\n"
        "     press Return or Escape to leave the box.\n"
        "   - The boxes of the player take numbers only (a comma counts as the point);\n"
        "     a box left empty goes back to what it held.\n"
        "\n"
        "7. A ROUND IS NEVER LOST BY ACCIDENT\n"
        "   - Once songs are played, choosing another game asks first (No keeps the round).\n"
        "   - '+ ADD FOLDER' during a round adds the game to the list; the round goes on.\n"
        "   - A folder added under the name of a game with songs asks before it replaces them.\n"
        "   - After a crash or a power cut, the next start offers the round back: Return\n"
        "     resumes it where it stood; only No throws it away.\n"
        "   - A song that cannot be played (a damaged file, a Start(s) past its end) does not\n"
        "     count: nobody heard it. With AUTO-PLAY the next song follows; after 3 such\n"
        "     songs in a row AUTO-PLAY waits for you.\n"
        "\n"
        "8. CHECKING CARDS\n"
        "   - The stats bar shows how many cards are at bingo and one song away (AT BINGO,\n"
        "     ONE AWAY); only you see it, never the TV.\n"
        "   - In the verification window Return checks the card. '12', '#12', 'No. 12' and\n"
        "     'CARD # 12' all mean card 12.\n"
        "\n"
        "9. PAPER AND CARDS\n"
        "   - Choose 'Letter' or 'A4', and 1, 2 or 4 cards a sheet.\n"
        "   - More than 1,000 cards at once asks first; the count takes whole numbers only.\n"
        "   - No card holds a title twice, and no two cards of a game are the same.\n"
        "   - Adding a folder tells you which titles several songs share.\n"
        "\n"
        "10. EVEN LOUDNESS\n"
        "   - With 'LEVEL' ticked every song plays equally loud, from the next song on.\n"
        "\n"
        "11. PHONES\n"
        "   - Press 'PHONES': guests scan the code on the TV (or type the JOIN address) on\n"
        "     the venue's Wi-Fi and get a card, numbered with the printed ones.\n"
        "   - A guest's BINGO! shows under PHONES as 'CLAIM #n'; click it to check the card.\n"
        "     The verdict goes to that phone. Press 'PHONES' again to turn phones off.\n"
        "\n"
        "12. PLAYED-SONGS REPORT\n"
        "   - Every song the room heard is listed with its time and seconds in\n"
        "     'Desktop/TAVIX_Played_Songs', one file per game and day, for licence returns.\n"
        "     MASTER RESET leaves these files alone. Each song's artist is listed too.\n"
        "\n"
        "13. YOUR VENUE\n"
        "   - 'VENUE' sets your venue's name (the caption of the cards, the TV, the phones and\n"
        "     this window), its logo, QR picture and TV background, a colour, the TV's layout\n"
        "     and display, and the sound output. It is kept for every night.\n"
        "   - 'SAVE AS VENUE DEFAULTS' keeps the player, printing and TV settings for the\n"
        "     next start.\n"
        "   - If the sound output goes (a cable pulled), the round waits with the song paused;\n"
        "     it goes on when the output is back, or on the computer's own in a few seconds.\n"
        "   - With PHONES on, any screen on the Wi-Fi shows the TV at the 'TV:' address.\n"
        "\n"
        "14. EACH SONG AT ITS BEST MOMENT\n"
        "   - Select a song and press 'EDIT SONG' to give it a start point of its own (1:05),\n"
        "     a play time of its own, or 'PLAY FULL SONG'. 'AUDITION' lets you hear it first,\n"
        "     while nothing of the game plays. A song without a start point of its own starts\n"
        "     at Start(s).\n"
        "   - After '+ ADD FOLDER' (or 'FIND STARTS') Tunelot listens for each song's chorus\n"
        "     and shows where it begins with a '?' in the Start column. Press\n"
        "     'ACCEPT ALL STARTS' to use them all, or accept, change or clear one in\n"
        "     'EDIT SONG'.\n"
        "   - 'UP NEXT' shows the next song (only you see it): 'SKIP' plays it last, 'EDIT'\n"
        "     fixes its start before it plays.\n"
        "\n");
    return text + the_patterns_section();
}

// The last section: the patterns beyond the three, the host's own, the stages and the forecast.
QString the_patterns_section()
{
    return QStringLiteral(
        "15. PATTERNS, STAGES AND THE FORECAST\n"
        "   - 'MORE PATTERNS', under SINGLE / DOUBLE / BLACKOUT, plays FOUR CORNERS, X, PLUS,\n"
        "     FRAME, POSTAGE STAMP, FIVE ANYWHERE, or a pattern of your own.\n"
        "   - 'YOUR PATTERNS': click the cells of the grid, give the pattern a name and press\n"
        "     SAVE PATTERN. It is kept for every night; MASTER RESET deletes it.\n"
        "   - 'STAGES': list the round's patterns in order, each with a prize if you like. After\n"
        "     a win, 'NEXT STAGE' in the verification window moves on. The TV and the phones\n"
        "     show the stage, its prize and what comes next.\n"
        "   - Beside AT BINGO: 'FIRST WIN \u2248 SONG 14 (11\u201318) \u00B7 TIE 12 %' is the song "
        "the first\n"
        "     card is likely to win at, the range it most likely falls in, and the chance that\n"
        "     two cards win on the same song.\n"
        "   - When you print, the number you type shows when the first win would come with that\n"
        "     many cards.\n");
}

} // namespace

void TavixBingoApp::show_manual()
{
    // Not modal, one more window per press; it closes with the main window.
    auto* window = new QWidget(root_, Qt::Window);
    window->setObjectName(QStringLiteral("manual_window"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Host Manual"));
    window->resize(700, 800);

    auto* text = new QPlainTextEdit(window);
    text->setObjectName(QStringLiteral("manual_text"));
    text->setFrameShape(QFrame::NoFrame);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setFont(QFont(QStringLiteral("Arial"), 12));
    text->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background-color: %1; color: white; }").arg(TAVIX_NAVY));
    text->document()->setDocumentMargin(15);
    text->setPlainText(paths_.user_manual_text + beyond_the_guide());
    text->setReadOnly(true);

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text);
    window->show();
}

void TavixBingoApp::wipe_all_memory()
{
    const QString question = QStringLiteral("\u26A0\uFE0F MASTER RESET \u26A0\uFE0F\n"
                                            "This will permanently DELETE ALL data (libraries and "
                                            "cards). Continue?");
    {
        const HeldRound hold(*round_);
        if (!dialogs_->ask_yes_no(root_, QStringLiteral("MASTER RESET"), question))
            return;
    }

    // Memory first: whatever happens to the files below, nothing of the old data stays in use.
    library_->wipe();
    notes_->wipe();
    card_store_->wipe();
    // The phones' cards go with the cards (their file through the same writer, below), before
    // the round ends: with no game chosen a phone would otherwise keep its card and wait.
    phones_->master_reset();
    round_->end(RoundEnd::Reset);

    // The files go through the stores' writer, after any save still on its way, so that no
    // older content can come back after them. A file that cannot be deleted (another program
    // holds it, or it is not a file) must not pass for a clean reset: it would come back at the
    // next start unless a save replaces it first. Both files are tried either way, and the
    // host is told once both have been.
    auto undeleted = std::make_shared<QStringList>();
    const auto note = [undeleted](const QString& path) {
        return [undeleted, path](bool gone) {
            if (!gone)
                undeleted->append(QDir::toNativeSeparators(path));
        };
    };
    writer_->remove(paths_.library_file, note(paths_.library_file));
    // The numbering's marks and the damaged files kept aside go with the data they belong to.
    writer_->remove(paths_.card_numbers_file, note(paths_.card_numbers_file));
    // The songs' notes and what the hook finder found go with the songs.
    writer_->remove(notes_->notes_file(), note(notes_->notes_file()));
    writer_->remove(notes_->analysis_file(), note(notes_->analysis_file()));
    // The host's own patterns go with the rest of the data (a round playing one plays on).
    patterns_->forget(note(patterns_->file()));
    const QDir data(paths_.data_folder);
    for (const QString& name : data.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (is_damaged_copy_name(name))
            writer_->remove(data.filePath(name), note(data.filePath(name)));
    // The venue goes too: its file, its pictures' copies; everything shows as described again.
    venue_->forget([undeleted, folder = paths_.data_folder](bool all_gone) {
        if (!all_gone)
            undeleted->append(QStringLiteral("the venue's files (tavix_venue…) in %1")
                                  .arg(QDir::toNativeSeparators(folder)));
    });
    writer_->remove(
        paths_.cards_file, [this, undeleted, last = note(paths_.cards_file)](bool gone) {
            last(gone);
            report_reset(*undeleted);
        });
}

void TavixBingoApp::report_reset(const QStringList& undeleted)
{
    if (!undeleted.isEmpty()) {
        dialogs_->error(root_, QStringLiteral("Reset"),
            QStringLiteral("The library and the cards were cleared from memory, but this could not "
                           "be deleted:\n%1\n\nClose any program that is using it and delete it by "
                           "hand; otherwise its old data comes back at the next start, unless a "
                           "later change to the library or the cards replaces it first.")
                .arg(undeleted.join(QLatin1Char('\n'))));
        return;
    }
    dialogs_->info(root_, QStringLiteral("Reset"), QStringLiteral("System wiped clean."));
}
