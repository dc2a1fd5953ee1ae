// Every stored file damaged in every way a disk, a copy or an editor damages a file, and the
// real console started over it: cut at several places, a flipped byte, a NUL, a stray quote
// inside a title, a hole of zeros, junk appended, deep nesting and a value of the wrong type, in
// the library, the cards, the phones' links, the show journal and the numbering's marks. For
// each: everything that stands whole is kept (every unit the damage did not touch: a song, a
// card, a phone's link, the round), nothing is made up, the original is kept aside byte for byte,
// the host is told in one message, and no card number is given again afterwards.
#include "cards/card_numbers.h"
#include "cards/card_store.h"
#include "common/json_line.h"
#include "journal/show_journal.h"
#include "library/library_store.h"
#include "phones/phone_cards_file.h"
#include "phones/phone_secret.h"
#include "phones/ui/phones_controller.h"
#include "tests/support/app_fixture.h"
#include "verify/drawn_pattern.h"
#include "verify/patterns_file.h"
#include "verify/ui/patterns_controller.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

using namespace tunelot;
using namespace tunelot::testing;

namespace {

enum class Store
{
    Library,
    Cards,
    PhoneLinks,
    Journal,
    Numbering,
    Patterns
};

enum class Damage
{
    CutAtAQuarter,
    CutAtHalf,
    CutAtThreeQuarters,
    LastByteMissing,
    FlippedByte,
    Nul,
    StrayQuote,
    HoleOfZeros,
    AppendedJunk,
    DeepNesting,
    WrongType,
};

const char* name_of(Store s)
{
    switch (s) {
    case Store::Library:
        return "Library";
    case Store::Cards:
        return "Cards";
    case Store::PhoneLinks:
        return "PhoneLinks";
    case Store::Journal:
        return "Journal";
    case Store::Numbering:
        return "Numbering";
    case Store::Patterns:
        return "Patterns";
    }
    return "?";
}

const char* name_of(Damage d)
{
    switch (d) {
    case Damage::CutAtAQuarter:
        return "CutAtAQuarter";
    case Damage::CutAtHalf:
        return "CutAtHalf";
    case Damage::CutAtThreeQuarters:
        return "CutAtThreeQuarters";
    case Damage::LastByteMissing:
        return "LastByteMissing";
    case Damage::FlippedByte:
        return "FlippedByte";
    case Damage::Nul:
        return "Nul";
    case Damage::StrayQuote:
        return "StrayQuote";
    case Damage::HoleOfZeros:
        return "HoleOfZeros";
    case Damage::AppendedJunk:
        return "AppendedJunk";
    case Damage::DeepNesting:
        return "DeepNesting";
    case Damage::WrongType:
        return "WrongType";
    }
    return "?";
}

void PrintTo(Store s, std::ostream* out)
{
    *out << name_of(s);
}

void PrintTo(Damage d, std::ostream* out)
{
    *out << name_of(d);
}

const QString ROCK = QStringLiteral("Rock");
const QString POP = QStringLiteral("Pop");
constexpr int SONGS = 30;
constexpr int CARDS = 40; // per game: the highest number given is 40
constexpr int LINKS = 20;

// One unit of a stored file: what names it, and where its bytes stand in the intact text.
struct Unit
{
    std::string id;
    size_t from = 0, to = 0;
};

struct StoredText
{
    QString path;
    std::string text;
    std::vector<Unit> units;
};

SongListPtr songs_of(const QString& game)
{
    auto songs = std::make_shared<SongList>();
    for (int i = 0; i < SONGS; ++i)
        songs->push_back({ QStringLiteral("/music/%1/%2.mp3").arg(game.toLower()).arg(i),
            QStringLiteral("%1 Song %2").arg(game).arg(i, 2, 10, QLatin1Char('0')) });
    return songs;
}

CardRecord card_titles(const QString& game, int n)
{
    CardRecord titles;
    for (int i = 0; i < CARD_CELLS; ++i)
        titles.append(QStringLiteral("%1 Song %2")
                          .arg(game)
                          .arg((n + i * 7) % SONGS, 2, 10, QLatin1Char('0')));
    return titles;
}

std::string unit_id(const QString& game, const QString& what)
{
    return QString(game + u'|' + what).toStdString();
}

std::string hash_of(int i)
{
    return phones::secret_hash("secret of phone " + std::to_string(i));
}

// Finds each unit's text in order, each after the one before.
void locate(StoredText& stored, const std::vector<std::pair<std::string, std::string>>& pieces)
{
    size_t at = 0;
    for (const auto& [id, piece] : pieces) {
        const size_t from = stored.text.find(piece, at);
        ASSERT_NE(from, std::string::npos) << id;
        stored.units.push_back({ id, from, from + piece.size() });
        at = from + piece.size();
    }
}

std::string song_text(const SongEntry& song)
{
    return "{\"file\": " + json_line::quoted(song.file)
        + ", \"title\": " + json_line::quoted(song.title) + "}";
}

std::string card_text(const QString& key, const CardRecord& titles)
{
    std::string out = json_line::quoted(key) + ": [";
    for (qsizetype i = 0; i < titles.size(); ++i)
        out += (i ? ", " : "") + json_line::quoted(titles[i]);
    return out + "]";
}

// The host's own patterns: twelve, each a few cells of its own.
std::vector<Pattern> own_patterns()
{
    std::vector<Pattern> own;
    for (int i = 0; i < 12; ++i)
        own.push_back(drawn_pattern(
            QStringLiteral("Pattern %1").arg(i), cell_bit(i) | cell_bit(i + 1) | cell_bit(24 - i)));
    return own;
}

ShowJournal round_of_rock()
{
    ShowJournal j;
    j.game = ROCK;
    for (int i = 3; i < SONGS; ++i)
        j.play_queue.push_back(i);
    j.played_song_titles = { QStringLiteral("Rock Song 00"), QStringLiteral("Rock Song 01"),
        QStringLiteral("Rock Song 02") };
    j.played_history
        = { { 2, QStringLiteral("Rock Song 01") }, { 1, QStringLiteral("Rock Song 00") } };
    j.song_counter = 3;
    j.current_song = QStringLiteral("Rock Song 02");
    j.is_paused = true;
    return j;
}

class DamagedStoreTest : public AppTest,
                         public ::testing::WithParamInterface<std::tuple<Store, Damage>>
{
protected:
    Store store() const { return std::get<0>(GetParam()); }
    Damage damage() const { return std::get<1>(GetParam()); }

    // The five files as the program writes them, the damaged one's units located.
    void SetUp() override
    {
        AppTest::SetUp();
        GamesLibrary library;
        library.insert_or_assign(ROCK, songs_of(ROCK));
        library.insert_or_assign(POP, songs_of(POP));
        CardDatabase db;
        for (const QString& game : { ROCK, POP })
            for (int n = 1; n <= CARDS; ++n)
                db[game].insert_or_assign(QString::number(n), card_titles(game, n));
        std::vector<phones::PhoneCardEntry> links;
        for (int i = 0; i < LINKS; ++i)
            links.push_back({ hash_of(i), "Rock", CARDS - LINKS + 1 + i });
        CardMarks marks;
        marks.insert_or_assign(ROCK, CARDS);
        marks.insert_or_assign(POP, CARDS);

        original_cards_ = db;
        texts_[Store::Library] = { paths().library_file, library_to_json(library), {} };
        texts_[Store::Cards] = { paths().cards_file, cards_file_text(db), {} };
        texts_[Store::PhoneLinks] = {
            QDir(paths().data_folder).filePath(QString::fromLatin1(phones::PHONE_CARDS_FILE_NAME)),
            phones::phone_cards_text(links), {}
        };
        texts_[Store::Journal]
            = { paths().show_state_file, show_journal_line(round_of_rock()), {} };
        texts_[Store::Numbering] = { paths().card_numbers_file, card_numbers_text(marks), {} };
        texts_[Store::Patterns]
            = { QDir(paths().data_folder).filePath(QString::fromLatin1(PATTERNS_FILE_NAME)),
                  patterns_file_text(own_patterns()), {} };

        std::vector<std::pair<std::string, std::string>> pieces;
        for (const QString& game : { ROCK, POP })
            for (const SongEntry& song : *library.find(game)->get())
                pieces.push_back({ unit_id(game, song.file), song_text(song) });
        locate(texts_[Store::Library], pieces);
        pieces.clear();
        for (const QString& game : { ROCK, POP })
            for (const auto& [key, card] : *db.find(game))
                pieces.push_back({ unit_id(game, key), card_text(key, card.titles) });
        locate(texts_[Store::Cards], pieces);
        pieces.clear();
        for (const auto& link : links)
            pieces.push_back({ link.hash, "\"hash\":\"" + link.hash + "\"" });
        locate(texts_[Store::PhoneLinks], pieces);
        // A link's unit is its whole object.
        for (Unit& unit : texts_[Store::PhoneLinks].units) {
            const std::string& t = texts_[Store::PhoneLinks].text;
            unit.from = t.rfind('{', unit.from);
            unit.to = t.find('}', unit.to) + 1;
        }
        texts_[Store::Journal].units.push_back({ "round", 0, texts_[Store::Journal].text.size() });
        locate(texts_[Store::Numbering], { { "Rock", "\"Rock\": 40" }, { "Pop", "\"Pop\": 40" } });
        pieces.clear();
        for (const Pattern& p : own_patterns()) {
            const std::string whole = patterns_file_text({ p });
            // {"patterns": [ … ]}: the pattern's object between the brackets.
            pieces.push_back({ p.name.toStdString(), whole.substr(14, whole.size() - 14 - 2) });
        }
        locate(texts_[Store::Patterns], pieces);
    }

    // The damaged bytes of the file under test, and the ids of the units it touched.
    std::string damaged(std::set<std::string>& touched) const
    {
        const StoredText& s = texts_.at(store());
        std::string t = s.text;
        const Unit& unit = s.units[s.units.size() / 3];
        const auto touch = [&](size_t from, size_t to) {
            for (const Unit& u : s.units)
                if (u.from < to && from < u.to)
                    touched.insert(u.id);
        };
        size_t middle = unit.from + (unit.to - unit.from) / 2;
        if (t[middle] == '"')
            ++middle;
        switch (damage()) {
        case Damage::CutAtAQuarter:
        case Damage::CutAtHalf:
        case Damage::CutAtThreeQuarters:
        case Damage::LastByteMissing: {
            const size_t cut = damage() == Damage::LastByteMissing ? t.size() - 1
                : damage() == Damage::CutAtAQuarter                ? t.size() / 4
                : damage() == Damage::CutAtHalf                    ? t.size() / 2
                                                                   : t.size() * 3 / 4;
            touch(cut, t.size());
            return t.substr(0, cut);
        }
        case Damage::FlippedByte:
            t[unit.from] = static_cast<char>(t[unit.from] ^ 0x01);
            touch(unit.from, unit.from + 1);
            return t;
        case Damage::Nul:
            t[middle] = '\0';
            touch(middle, middle + 1);
            return t;
        case Damage::StrayQuote:
            t[middle] = '"';
            touch(middle, middle + 1);
            return t;
        case Damage::HoleOfZeros: {
            const Unit& after = s.units[std::min(s.units.size() - 1, s.units.size() / 3 + 2)];
            const size_t end = std::max(after.from + (after.to - after.from) / 2, middle + 1);
            for (size_t i = middle; i < end; ++i)
                t[i] = '\0';
            touch(middle, end);
            return t;
        }
        case Damage::AppendedJunk: {
            std::string junk;
            for (int i = 0; i < 40; ++i)
                junk += "junk\x01\xff ]}\"";
            return t + junk;
        }
        case Damage::DeepNesting:
        case Damage::WrongType:
            break;
        }
        // A value replaced: deep nesting, or a type the store does not hold.
        const bool deep = damage() == Damage::DeepNesting;
        const std::string nest = std::string(20000, '[') + std::string(20000, ']');
        std::string replacement;
        switch (store()) {
        case Store::Library: {
            const std::string title = "\"title\": ";
            const std::string song = t.substr(unit.from, unit.to - unit.from);
            replacement
                = song.substr(0, song.find(title) + title.size()) + (deep ? nest : "7") + "}";
            break;
        }
        case Store::Cards: {
            // A card of another shape is kept as it stands (its number counts); a game of
            // another shape is what the store cannot hold.
            const std::string stray = std::string("\"Stray\": ") + (deep ? nest : "5") + ", ";
            t.insert(1, stray);
            return t;
        }
        case Store::PhoneLinks: {
            const std::string link = t.substr(unit.from, unit.to - unit.from);
            replacement
                = link.substr(0, link.find("\"number\":") + 9) + (deep ? nest : "\"41\"") + "}";
            break;
        }
        case Store::Journal: {
            const std::string member = deep ? "\"played_history\": [" : "\"song_counter\": ";
            const size_t at = t.find(member);
            const size_t end = t.find(deep ? "]" : ",", at);
            touched.insert("round");
            return t.substr(0, at) + member + (deep ? nest + "]" : "\"3\"")
                + t.substr(end + (deep ? 1 : 0));
        }
        case Store::Numbering:
            replacement = "\"Rock\": " + (deep ? nest : std::string("\"40\""));
            break;
        case Store::Patterns: {
            const std::string pattern = t.substr(unit.from, unit.to - unit.from);
            replacement = pattern.substr(0, pattern.find("\"cells\": ") + 9)
                + (deep ? nest : "\"0, 1\"") + "}";
            break;
        }
        }
        touched.insert(unit.id);
        return t.substr(0, unit.from) + replacement + t.substr(unit.to);
    }

    void write(const QString& path, const std::string& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
    }

    // The ids of the units the started console holds, each checked against the original.
    std::set<std::string> held()
    {
        std::set<std::string> ids;
        switch (store()) {
        case Store::Library:
            for (const auto& [game, songs] : library().games())
                for (const SongEntry& song : *songs) {
                    const SongListPtr original = songs_of(game);
                    EXPECT_NE(std::find(original->begin(), original->end(), song), original->end())
                        << "made up: " << song.title.toStdString();
                    ids.insert(unit_id(game, song.file));
                }
            break;
        case Store::Cards:
            for (const auto& [game, cards] : card_store().cards())
                for (const auto& [key, card] : cards) {
                    const GameCards* original = original_cards_.find(game);
                    const StoredCard* was = original ? original->find(key) : nullptr;
                    EXPECT_TRUE(was && *was == card)
                        << "made up: " << game.toStdString() << " #" << key.toStdString();
                    ids.insert(unit_id(game, key));
                }
            break;
        case Store::PhoneLinks:
            for (const auto& link : app->phones().links()) {
                EXPECT_EQ(link.game, "Rock");
                ids.insert(link.hash);
            }
            break;
        case Store::Journal:
            for (const ShownMessage& m : dialogs.of_kind(QStringLiteral("question")))
                if (m.title == QStringLiteral("Resume Game"))
                    ids.insert("round");
            break;
        case Store::Patterns:
            for (const Pattern& p : app->patterns().own()) {
                const std::vector<Pattern> original = own_patterns();
                EXPECT_NE(std::find(original.begin(), original.end(), p), original.end())
                    << "made up: " << p.name.toStdString();
                ids.insert(p.name.toStdString());
            }
            break;
        case Store::Numbering:
            // The marks are the numbering's own: what they keep shows in the numbers given.
            for (const Unit& unit : texts_.at(store()).units)
                ids.insert(unit.id);
            break;
        }
        return ids;
    }

    std::map<Store, StoredText> texts_;
    CardDatabase original_cards_;
};

TEST_P(DamagedStoreTest, KeepsWhatStandsWholeSetsTheFileAsideTellsOnceAndGivesNoNumberTwice)
{
    for (const auto& [kind, stored] : texts_)
        if (kind != store())
            write(stored.path, stored.text);
    std::set<std::string> touched;
    const std::string bytes = damaged(touched);
    const QString path = texts_.at(store()).path;
    write(path, bytes);

    // The round offered back is declined, so that the journal's place stays as the start left it.
    dialogs.yes_no.push_back(false);
    make_app();
    ASSERT_TRUE(settle());
    pump(20); // the offer to resume comes once the window shows

    // Nothing that stands whole is lost, and nothing is made up.
    const std::set<std::string> kept = held();
    for (const Unit& unit : texts_.at(store()).units) {
        if (!touched.count(unit.id)) {
            EXPECT_TRUE(kept.count(unit.id)) << "lost: " << unit.id;
        }
    }

    // The original, kept aside byte for byte; nothing left in its place.
    const QString stem = QFileInfo(path).completeBaseName();
    const QStringList copies
        = QDir(paths().data_folder).entryList({ stem + QStringLiteral(".damaged-*.json") });
    ASSERT_EQ(copies.size(), 1) << copies.join(u',').toStdString();
    const QString copy = QDir(paths().data_folder).filePath(copies[0]);
    QFile kept_file(copy);
    ASSERT_TRUE(kept_file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept_file.readAll() == QByteArray::fromStdString(bytes));

    // One message, naming the file and where its original is.
    std::vector<ShownMessage> boxes;
    for (const char* kind : { "info", "warning", "error" })
        for (const ShownMessage& m : dialogs.of_kind(QLatin1String(kind)))
            boxes.push_back(m);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, QStringLiteral("warning"));
    EXPECT_EQ(boxes[0].title, QStringLiteral("Damaged Files"));
    EXPECT_TRUE(boxes[0].text.contains(QFileInfo(path).fileName()));
    EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(copy)))
        << boxes[0].text.toStdString();

    // What was kept stands where the file stood (the round and the numbering's marks, which the
    // start reads once, are left aside only), so a second start with no command in between
    // keeps all of it and finds nothing damaged.
    const bool written_back = store() != Store::Journal && store() != Store::Numbering;
    if (!written_back || kept.empty()) {
        EXPECT_FALSE(QFileInfo::exists(path));
    } else {
        close_app();
        dialogs.shown.clear();
        dialogs.yes_no.push_back(false);
        make_app();
        ASSERT_TRUE(settle());
        pump(20);
        const std::set<std::string> again = held();
        for (const std::string& id : kept)
            EXPECT_TRUE(again.count(id)) << "lost at the next start: " << id;
        EXPECT_TRUE(dialogs.of_kind(QStringLiteral("warning")).empty());
        EXPECT_EQ(QDir(paths().data_folder)
                      .entryList({ stem + QStringLiteral(".damaged-*.json") })
                      .size(),
            1);
    }

    // No number given before is given again, to a phone or in print.
    for (const QString& game : { ROCK, POP }) {
        round().select_game(game, songs_of(game));
        const std::optional<CardStore::IssuedCard> card = card_store().issue_card(game);
        ASSERT_TRUE(card);
        EXPECT_GT(card->number, CARDS) << game.toStdString();
    }
    ASSERT_TRUE(settle());
}

INSTANTIATE_TEST_SUITE_P(EveryStoreEveryDamage, DamagedStoreTest,
    ::testing::Combine(::testing::Values(Store::Library, Store::Cards, Store::PhoneLinks,
                           Store::Journal, Store::Numbering, Store::Patterns),
        ::testing::Values(Damage::CutAtAQuarter, Damage::CutAtHalf, Damage::CutAtThreeQuarters,
            Damage::LastByteMissing, Damage::FlippedByte, Damage::Nul, Damage::StrayQuote,
            Damage::HoleOfZeros, Damage::AppendedJunk, Damage::DeepNesting, Damage::WrongType)),
    [](const ::testing::TestParamInfo<std::tuple<Store, Damage>>& p) {
        return std::string(name_of(std::get<0>(p.param))) + "_" + name_of(std::get<1>(p.param));
    });

} // namespace
