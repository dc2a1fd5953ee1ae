// "USER MANUAL" and "MASTER RESET".
#include "app/tavix_bingo_app.h"
#include "cards/ui/cards_controller.h"
#include "common/brand.h"
#include "common/store_writer.h"
#include "common/stored_damage.h"
#include "common/ui/host_dialogs.h"
#include "library/ui/library_controller.h"
#include "phones/ui/phones_controller.h"
#include "round/round.h"

#include <QComboBox>
#include <QDir>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace tunelot;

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
    text->setPlainText(paths_.user_manual_text);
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
    cards_->wipe();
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
    const QDir data(paths_.data_folder);
    for (const QString& name : data.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (is_damaged_copy_name(name))
            writer_->remove(data.filePath(name), note(data.filePath(name)));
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
