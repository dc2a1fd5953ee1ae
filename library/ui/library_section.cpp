// "1. GAME LIBRARY": the drop-down, "+ ADD FOLDER" and "DELETE GAME", the song list and
// "DELETE TRACK".
#include "common/brand.h"
#include "common/ui/control_widgets.h"
#include "common/ui/widgets.h"
#include "library/ui/library_controller.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tunelot {

namespace {

// One column headed "Song Title", 400 pixels wide and 8 rows tall; a double click of the first
// mouse button renames the song.
QTreeWidget* make_song_list(QWidget* parent, std::function<void()> rename)
{
    auto* songs = new Hinted<QTreeWidget>(parent);
    songs->setObjectName(QStringLiteral("tree"));
    songs->setColumnCount(1);
    songs->setHeaderLabels({ QStringLiteral("Song Title") });
    songs->setRootIsDecorated(false);
    songs->setColumnWidth(0, 400);
    songs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    songs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    songs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    songs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    songs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    songs->hint = [](const QTreeWidget& view) {
        // 400 pixels of column and 8 rows under the heading.
        const int row = view.fontMetrics().height() + 8;
        const int frame = 2 * view.frameWidth();
        return QSize(400 + view.verticalScrollBar()->sizeHint().width() + frame,
            view.header()->sizeHint().height() + 8 * row + frame);
    };
    songs->setAccessibleName(QStringLiteral("Songs"));
    songs->viewport()->installEventFilter(new DoubleClickFilter(songs, std::move(rename)));
    return songs;
}

} // namespace

void LibraryController::build_section(const Column& left)
{
    QWidget* parent = left.widget;
    const QString navy = from_palette(TAVIX_NAVY);
    place(left.layout,
        make_label(parent, QStringLiteral("heading_library"), QStringLiteral("1. GAME LIBRARY"),
            heading_font(), QStringLiteral("white"), navy),
        {}, Qt::AlignLeft);

    QComboBox* selector = new GameSelector(parent);
    selector->setObjectName(QStringLiteral("game_selector"));
    selector->setEditable(false);
    selector->setFont(arial(14, false));
    selector->addItems(games_.keys());
    selector->setCurrentIndex(-1);
    selector->setAccessibleName(QStringLiteral("Game"));
    // activated: only the host's choice, and also when the host picks the game already shown.
    connect(selector, &QComboBox::activated, this, [this](int) { choose_game(); });
    selector_ = selector;
    place(left.layout, selector, pad_y(5));

    auto* add = named_button(
        parent, "btn_add_folder", QStringLiteral("+ ADD FOLDER"), [this] { add_new_game(); },
        QStringLiteral("#1d4ed8"));
    auto* remove = named_button(
        parent, "btn_delete_game", QStringLiteral("DELETE GAME"), [this] { delete_game(); },
        QStringLiteral("#b91c1c"));
    place(left.layout, button_row(parent, QStringLiteral("library_buttons"), { add, remove }, 2),
        pad_y(5));

    tree_ = make_song_list(parent, [this] { rename_song_permanent(); });
    place(left.layout, tree_, pad_y(10), {}, 1);
    place(left.layout,
        named_button(
            parent, "btn_delete_track", QStringLiteral("DELETE TRACK"),
            [this] { delete_single_track(); }, from_palette(TAVIX_RED)),
        pad_y(5));
}

} // namespace tunelot
