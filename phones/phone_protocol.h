// The messages a phone and the console exchange: the join answer over HTTP and every message
// over the WebSocket, each a small JSON object whose "type" names it. Pure: text in, value out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tunelot::phones {

// A card's secret as the phone keeps it: 32 bytes from the system's generator in lower-case hex.
inline constexpr std::size_t SECRET_HEX_CHARS = 64;

// Phone → console.

// The first message on every WebSocket: the phone's secret, or none when it holds no card.
struct HelloMessage
{
    std::string secret;
    bool operator==(const HelloMessage&) const = default;
};
// "BINGO!": a claim for the card the hello named; a phone never names a number.
struct ClaimMessage
{
    bool operator==(const ClaimMessage&) const = default;
};
// The first message of a TV page (the guest screen at "/tv"): it follows the round as the TV
// shows it, holds no card, and may send nothing more.
struct WatchMessage
{
    bool operator==(const WatchMessage&) const = default;
};
using PhoneMessage = std::variant<HelloMessage, ClaimMessage, WatchMessage>;

// Console → phone.

// The pattern being played as a phone pictures and judges it, and the stage it is played in:
// sent beside the pattern's name wherever that goes. A console that sends none (an older one)
// leaves it empty, and the page shows the name alone.
struct PatternShape
{
    // A card fills the pattern when its marks cover all the cells of one of these 25-bit masks
    // (bit 5·r + c for row r, column c) ...
    std::vector<std::uint32_t> masks;
    // ... or, for a pattern of no masks, at least this many cells anywhere.
    int anywhere = 0;
    // The picture's frames, shown in turn (the 12 lines of SINGLE BINGO, …).
    std::vector<std::uint32_t> frames;
    std::string stage; // "STAGE 2 OF 4"; empty in a round of one stage
    std::string prize; // the stage's prize; empty: none
    std::string next; // "NEXT: BLACKOUT — £50"; empty at the last stage
    bool operator==(const PatternShape&) const = default;
};

// A card. `secret` only in the answer to a join, the one time the phone is told it.
struct CardMessage
{
    std::string secret;
    long long number = 0;
    std::string game;
    std::vector<std::string> titles;
    bool operator==(const CardMessage&) const = default;
};
// The round as it stands: sent after every hello.
struct StateMessage
{
    std::string game; // empty: no game is being played
    std::string pattern;
    std::vector<std::string> revealed; // newest first, as on the TV
    // The venue's name, the page's caption; empty (and not sent): the page's own.
    std::string caption;
    PatternShape shape {};
    bool operator==(const StateMessage&) const = default;
};
// The phone's card belongs to an earlier game; `game` is the one played now.
struct CardEndedMessage
{
    std::string game;
    bool operator==(const CardEndedMessage&) const = default;
};
// The secret names no card (a master reset, or a forged secret).
struct UnknownCardMessage
{
    bool operator==(const UnknownCardMessage&) const = default;
};
struct RevealedMessage
{
    std::string title;
    bool operator==(const RevealedMessage&) const = default;
};
struct PatternMessage
{
    std::string pattern;
    PatternShape shape {};
    bool operator==(const PatternMessage&) const = default;
};
// Another game is played: every card of an earlier game has ended.
struct GameMessage
{
    std::string game;
    std::string pattern;
    PatternShape shape {};
    bool operator==(const GameMessage&) const = default;
};
// Stop: the titles revealed so far are cleared.
struct StoppedMessage
{
    bool operator==(const StoppedMessage&) const = default;
};
// The claim is in the host's list, waiting for the check.
struct ClaimWaitingMessage
{
    bool operator==(const ClaimWaitingMessage&) const = default;
};
// The host's check of this phone's claim.
struct VerdictMessage
{
    bool win = false;
    std::string title; // "BINGO! VALID WIN" or "No Win"
    std::string text; // the verification dialog's own message
    bool operator==(const VerdictMessage&) const = default;
};
// A request the console will not carry out, and why (one of the REFUSED_* words).
struct RefusedMessage
{
    std::string reason;
    bool operator==(const RefusedMessage&) const = default;
};
// The host turned phones off; the connection closes next.
struct PhonesOffMessage
{
    bool operator==(const PhonesOffMessage&) const = default;
};
// The same card was opened on another connection, which takes over.
struct ReplacedMessage
{
    bool operator==(const ReplacedMessage&) const = default;
};
using ConsoleMessage = std::variant<CardMessage, StateMessage, CardEndedMessage, UnknownCardMessage,
    RevealedMessage, PatternMessage, GameMessage, StoppedMessage, ClaimWaitingMessage,
    VerdictMessage, RefusedMessage, PhonesOffMessage, ReplacedMessage>;

// Reasons of a refusal, in a RefusedMessage and in the body of an HTTP refusal.
inline constexpr char REFUSED_NO_GAME[] = "no_game"; // no game is being played
inline constexpr char REFUSED_NO_CARD[] = "no_card"; // a claim without a card of this game
inline constexpr char REFUSED_TOO_MANY_CARDS[] = "too_many_cards"; // per address and minute
inline constexpr char REFUSED_GAME_FULL[]
    = "game_full"; // the game has all the phone cards it takes
inline constexpr char REFUSED_BUSY[] = "busy"; // too many joins waiting, or connections
inline constexpr char REFUSED_BAD_REQUEST[] = "bad_request";

// What a TV page shows: the guest screen as the console's own TV shows it, laid out by the
// page in columns. Sent whole at every change, one message shared by every TV page.
struct TvTitle
{
    long long number = 0;
    std::string title;
    bool operator==(const TvTitle&) const = default;
};
struct TvCheck
{
    long long card = 0;
    std::vector<std::string> titles; // the card's, row by row
    std::vector<bool> marked; // a cell played (or "FREE SPACE"), as the TV marks it
    bool operator==(const TvCheck&) const = default;
};
struct TvState
{
    std::string caption;
    std::string accent; // "#rrggbb"
    std::string game;
    std::string pattern; // its name
    std::vector<std::uint32_t> pattern_frames; // 25-bit masks, shown in turn
    int cells_anywhere = 0;
    std::vector<TvTitle> played; // newest first
    std::optional<std::string> revealed; // the title revealed now
    std::optional<TvCheck> check; // the winner check
    std::string join; // the short join address
    std::vector<std::string> join_qr; // the join code's rows, "1" for a dark module
    // The stage's lines under the pattern ("STAGE 2 OF 4", its prize, "NEXT: …"); all empty
    // in a round of one stage and no prize.
    std::string stage;
    std::string prize;
    std::string next;
    bool operator==(const TvState&) const = default;
};
std::string encode(const TvState& state);
// Nothing for anything but a "tv" object of that form (for tests and tools).
std::optional<TvState> decode_tv_state(std::string_view text);

// Whether text is a secret's form: exactly 64 lower-case hex digits.
bool is_secret_text(std::string_view text);

std::string encode(const PhoneMessage& message);
std::string encode(const ConsoleMessage& message);

// Nothing for anything but one JSON object of a known type with fields of the right kinds (a
// hello's secret empty or of the secret's form; a card of exactly 25 titles). Fields it does
// not know are ignored, so a newer page still talks to this console.
std::optional<PhoneMessage> decode_phone_message(std::string_view text);
std::optional<ConsoleMessage> decode_console_message(std::string_view text);

} // namespace tunelot::phones
