/*
 * Turns the message structs into JSON text and back. Encoding builds an object from its type name,
 * adds the fields and dumps it; decoding goes through parse_object, which yields the object and
 * its type, and the type then picks the decoder. Decoders check a field's kind before reading it,
 * so a malformed message ends as nullopt. No state is kept between calls. Both directions spell
 * the member names out separately, so a name changed in one must be changed in the other.
 */
#include "phones/phone_protocol.h"

#include <nlohmann/json.hpp>

namespace tunelot::phones {

namespace {

using json = nlohmann::json;

// Five rows of five, the same 25 cells that the bits of a pattern mask number. decode_card refuses
// a card with any other count.
constexpr int CARD_TITLES = 25;

// Invalid UTF-8 (which no title of ours holds) becomes U+FFFD instead of an exception.
std::string dump(const json& value)
{
    // The indent of -1 keeps the text on one line, and the false leaves non-ASCII characters as
    // UTF-8 instead of escaping them.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

json strings(const std::vector<std::string>& list)
{
    // Starting from json::array() makes an empty list come out as []. A default json value would
    // come out as null, which strings_field refuses.
    json array = json::array();
    for (const std::string& s : list)
        array.push_back(s);
    return array;
}

// An absent member and one of the wrong kind give the same nullopt. A caller for whom the field is
// optional must therefore ask contains first, and call this only when the member is there.
std::optional<std::string> text_field(const json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::vector<std::string>> strings_field(const json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_array())
        return std::nullopt;
    std::vector<std::string> list;
    list.reserve(it->size());
    for (const json& item : *it) {
        // One item that is not text refuses the whole list; skipping it would shift the later
        // titles to other cells.
        if (!item.is_string())
            return std::nullopt;
        list.push_back(item.get<std::string>());
    }
    return list;
}

json masks_json(const std::vector<std::uint32_t>& masks)
{
    json array = json::array();
    for (const std::uint32_t mask : masks)
        array.push_back(mask);
    return array;
}

// The pattern's shape and stage as members of the message beside its name.
void add_shape(json& j, const PatternShape& shape)
{
    // These six members are written even when empty, unlike a card's secret or the state's
    // caption. shape_fields reads them back under the same names.
    j["masks"] = masks_json(shape.masks);
    j["anywhere"] = shape.anywhere;
    j["frames"] = masks_json(shape.frames);
    j["stage"] = shape.stage;
    j["prize"] = shape.prize;
    j["next"] = shape.next;
}

// 25-bit masks, at most a few hundred (the 66 pairs of lines are the most a pattern has).
std::optional<std::vector<std::uint32_t>> masks_field(const json& object, const char* name)
{
    constexpr std::size_t MOST_MASKS = 1024;
    const auto it = object.find(name);
    // An absent member is an empty list, while nullopt is kept for a malformed one, so
    // shape_fields can tell the two apart.
    if (it == object.end())
        return std::vector<std::uint32_t>();
    if (!it->is_array() || it->size() > MOST_MASKS)
        return std::nullopt;
    std::vector<std::uint32_t> masks;
    masks.reserve(it->size());
    for (const json& item : *it) {
        // The range is tested on the 64-bit value, before the cast: 4294967296 would otherwise
        // narrow to 0 and pass. The largest mask accepted is 33554431, all 25 cells; negative
        // numbers and fractions are refused by the kind test.
        if (!item.is_number_unsigned() || item.get<std::uint64_t>() >= (std::uint64_t(1) << 25))
            return std::nullopt;
        masks.push_back(static_cast<std::uint32_t>(item.get<std::uint64_t>()));
    }
    return masks;
}

// The shape's members, each optional (an older console sends none); one of the wrong kind
// refuses the message.
std::optional<PatternShape> shape_fields(const json& j)
{
    PatternShape shape;
    auto masks = masks_field(j, "masks");
    auto frames = masks_field(j, "frames");
    if (!masks || !frames)
        return std::nullopt;
    shape.masks = std::move(*masks);
    shape.frames = std::move(*frames);
    if (const auto it = j.find("anywhere"); it != j.end()) {
        // A card has 25 cells, so a larger count could not be met. The comparison comes before the
        // cast to int, which a huge number would not survive.
        if (!it->is_number_unsigned() || it->get<std::uint64_t>() > 25)
            return std::nullopt;
        shape.anywhere = static_cast<int>(it->get<std::uint64_t>());
    }
    // Each name is paired with a pointer to its field in shape, so one loop checks and fills all
    // three. A member that is absent leaves its field empty.
    for (auto [name, to] : { std::pair { "stage", &shape.stage },
             std::pair { "prize", &shape.prize }, std::pair { "next", &shape.next } }) {
        if (!j.contains(name))
            continue;
        // The member is known to be there, so nullopt now means the wrong kind, null included.
        auto text = text_field(j, name);
        if (!text)
            return std::nullopt;
        *to = std::move(*text);
    }
    return shape;
}

json typed(const char* type)
{
    // The inner pair of name and value makes this an object with one member, not an array. The
    // to_json overloads add their fields to it.
    return json { { "type", type } };
}

json to_json(const CardMessage& m)
{
    json j = typed("card");
    // An empty secret must be left out, not sent as "": decode_card refuses a secret that is
    // present but not of the right form.
    if (!m.secret.empty())
        j["secret"] = m.secret;
    j["number"] = m.number;
    j["game"] = m.game;
    j["titles"] = strings(m.titles);
    return j;
}

json to_json(const StateMessage& m)
{
    json j = typed("state");
    j["game"] = m.game;
    j["pattern"] = m.pattern;
    j["revealed"] = strings(m.revealed);
    if (!m.caption.empty())
        j["caption"] = m.caption;
    add_shape(j, m.shape);
    return j;
}

json to_json(const CardEndedMessage& m)
{
    json j = typed("card_ended");
    j["game"] = m.game;
    return j;
}

json to_json(const UnknownCardMessage&)
{
    return typed("unknown_card");
}

json to_json(const RevealedMessage& m)
{
    json j = typed("revealed");
    j["title"] = m.title;
    return j;
}

json to_json(const PatternMessage& m)
{
    json j = typed("pattern");
    j["pattern"] = m.pattern;
    add_shape(j, m.shape);
    return j;
}

json to_json(const GameMessage& m)
{
    json j = typed("game");
    j["game"] = m.game;
    j["pattern"] = m.pattern;
    add_shape(j, m.shape);
    return j;
}

json to_json(const StoppedMessage&)
{
    return typed("stopped");
}
json to_json(const ClaimWaitingMessage&)
{
    return typed("claim_waiting");
}

json to_json(const VerdictMessage& m)
{
    json j = typed("verdict");
    j["win"] = m.win;
    j["title"] = m.title;
    j["text"] = m.text;
    return j;
}

json to_json(const RefusedMessage& m)
{
    json j = typed("refused");
    j["reason"] = m.reason;
    return j;
}

json to_json(const PhonesOffMessage&)
{
    return typed("phones_off");
}
json to_json(const ReplacedMessage&)
{
    return typed("replaced");
}

std::optional<json> parse_object(std::string_view text, std::string& type)
{
    // The null is an absent parser callback, and the false makes a syntax error return a discarded
    // value instead of throwing.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    std::optional<std::string> t = text_field(value, "type");
    if (!t)
        return std::nullopt;
    // type is set only on success, so callers look at the returned value before they compare type.
    type = std::move(*t);
    return value;
}

std::optional<ConsoleMessage> decode_card(const json& j)
{
    CardMessage m;
    const auto number = j.find("number");
    const auto game = text_field(j, "game");
    auto titles = strings_field(j, "titles");
    // The test for end must precede the look at number's kind, as an end iterator cannot be read.
    // A number written as 7.0 is not an integer here and refuses the card.
    if (number == j.end() || !number->is_number_integer() || !game || !titles
        || titles->size() != CARD_TITLES)
        return std::nullopt;
    m.number = number->get<long long>();
    m.game = *game;
    m.titles = std::move(*titles);
    // A card without a secret is valid and leaves the field empty; one that is present must have
    // the full form.
    if (j.contains("secret")) {
        auto secret = text_field(j, "secret");
        if (!secret || !is_secret_text(*secret))
            return std::nullopt;
        m.secret = std::move(*secret);
    }
    return m;
}

std::optional<ConsoleMessage> decode_state(const json& j)
{
    auto game = text_field(j, "game");
    auto pattern = text_field(j, "pattern");
    auto revealed = strings_field(j, "revealed");
    auto shape = shape_fields(j);
    // A message without any shape members still passes, since shape_fields then returns an empty
    // shape. A missing shape here means that one of its members was malformed.
    if (!game || !pattern || !revealed || !shape)
        return std::nullopt;
    std::string caption;
    if (j.contains("caption")) {
        auto text = text_field(j, "caption");
        if (!text)
            return std::nullopt;
        caption = std::move(*text);
    }
    // The values go in by position, in the order StateMessage declares its fields. Several are
    // plain strings, so a field moved in the struct would still compile here and end up swapped.
    return StateMessage { std::move(*game), std::move(*pattern), std::move(*revealed),
        std::move(caption), std::move(*shape) };
}

std::optional<ConsoleMessage> decode_verdict(const json& j)
{
    const auto win = j.find("win");
    auto title = text_field(j, "title");
    auto text = text_field(j, "text");
    // Only a JSON true or false counts as the verdict; 1 or "true" refuses the message.
    if (win == j.end() || !win->is_boolean() || !title || !text)
        return std::nullopt;
    return VerdictMessage { win->get<bool>(), std::move(*title), std::move(*text) };
}

// A message whose only field is one text.
template <class Message> std::optional<ConsoleMessage> one_text(const json& j, const char* name)
{
    auto value = text_field(j, name);
    if (!value)
        return std::nullopt;
    // The text becomes the struct's first member, so Message must be an aggregate that begins with
    // a string. The caller passes the member's name because it differs by type: game, title or
    // reason.
    return Message { std::move(*value) };
}

json to_json(const TvState& s)
{
    json j = typed("tv");
    j["caption"] = s.caption;
    j["accent"] = s.accent;
    j["game"] = s.game;
    j["pattern"] = s.pattern;
    j["pattern_frames"] = s.pattern_frames;
    j["cells_anywhere"] = s.cells_anywhere;
    json played = json::array();
    for (const TvTitle& t : s.played)
        played.push_back(json { { "number", t.number }, { "title", t.title } });
    j["played"] = std::move(played);
    // With nothing revealed a null is written instead of leaving the member out, because decode_tv
    // requires it to be present. The same holds for check below.
    j["revealed"] = s.revealed ? json(*s.revealed) : json(nullptr);
    if (s.check) {
        json marked = json::array();
        for (const bool m : s.check->marked)
            marked.push_back(m);
        j["check"] = json { { "card", s.check->card }, { "titles", strings(s.check->titles) },
            { "marked", std::move(marked) } };
    } else {
        j["check"] = nullptr;
    }
    j["join"] = s.join;
    j["join_qr"] = strings(s.join_qr);
    j["stage"] = s.stage;
    j["prize"] = s.prize;
    j["next"] = s.next;
    return j;
}

std::optional<TvCheck> decode_check(const json& j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto card = j.find("card");
    auto titles = strings_field(j, "titles");
    const auto marked = j.find("marked");
    // Mark i belongs to title i, so the two lists must be equally long. No fixed count is asked
    // for, unlike in decode_card.
    if (card == j.end() || !card->is_number_integer() || !titles || marked == j.end()
        || !marked->is_array() || marked->size() != titles->size())
        return std::nullopt;
    // The marks start empty and are appended below in their order, once each has proved to be a
    // boolean.
    TvCheck check { card->get<long long>(), std::move(*titles), {} };
    for (const json& m : *marked) {
        if (!m.is_boolean())
            return std::nullopt;
        check.marked.push_back(m.get<bool>());
    }
    return check;
}

std::optional<TvState> decode_tv(const json& j)
{
    TvState s;
    auto caption = text_field(j, "caption");
    auto accent = text_field(j, "accent");
    auto game = text_field(j, "game");
    auto pattern = text_field(j, "pattern");
    auto join = text_field(j, "join");
    auto rows = strings_field(j, "join_qr");
    const auto frames = j.find("pattern_frames");
    const auto anywhere = j.find("cells_anywhere");
    const auto played = j.find("played");
    // revealed and check must be present although either may be null; their values are examined
    // further down. stage, prize and next are not asked for here, so a message without them still
    // decodes.
    if (!caption || !accent || !game || !pattern || !join || !rows || frames == j.end()
        || !frames->is_array() || anywhere == j.end() || !anywhere->is_number_integer()
        || played == j.end() || !played->is_array() || !j.contains("revealed")
        || !j.contains("check"))
        return std::nullopt;
    // Filled by position in TvState's declared order. The empty braces stand for the frames, the
    // played titles and the three stage lines, which the loops below fill after checking each
    // item.
    s = TvState { std::move(*caption), std::move(*accent), std::move(*game), std::move(*pattern),
        {}, anywhere->get<int>(), {}, std::nullopt, std::nullopt, std::move(*join),
        std::move(*rows), {}, {}, {} };
    // The stage's lines: optional, each a text when it is there.
    for (auto [name, to] : { std::pair { "stage", &s.stage }, std::pair { "prize", &s.prize },
             std::pair { "next", &s.next } }) {
        // This loop has to follow the assignment to s above, which replaces the whole struct and
        // would empty these lines again.
        if (!j.contains(name))
            continue;
        auto value = text_field(j, name);
        if (!value)
            return std::nullopt;
        *to = std::move(*value);
    }
    for (const json& f : *frames) {
        if (!f.is_number_unsigned())
            return std::nullopt;
        s.pattern_frames.push_back(f.get<std::uint32_t>());
    }
    for (const json& t : *played) {
        // An item that is not an object gets no title, and the test below stops at that before it
        // looks at number.
        const auto number = t.is_object() ? t.find("number") : t.end();
        auto title = t.is_object() ? text_field(t, "title") : std::nullopt;
        if (!title || number == t.end() || !number->is_number_integer())
            return std::nullopt;
        s.played.push_back({ number->get<long long>(), std::move(*title) });
    }
    // at cannot throw here, as the presence of both members was tested above. Text is a title,
    // null is none, and any other kind refuses the message.
    const json& revealed = j.at("revealed");
    if (revealed.is_string())
        s.revealed = revealed.get<std::string>();
    else if (!revealed.is_null())
        return std::nullopt;
    const json& check = j.at("check");
    // Null means no check is shown. A check that is there but malformed refuses the whole state,
    // so it is not mistaken for none.
    if (!check.is_null()) {
        s.check = decode_check(check);
        if (!s.check)
            return std::nullopt;
    }
    return s;
}

} // namespace

std::string encode(const TvState& state)
{
    return dump(to_json(state));
}

std::optional<TvState> decode_tv_state(std::string_view text)
{
    std::string type;
    const std::optional<json> j = parse_object(text, type);
    // A well-formed object of another type, such as a card, is refused too.
    if (!j || type != "tv")
        return std::nullopt;
    return decode_tv(*j);
}

bool is_secret_text(std::string_view text)
{
    if (text.size() != SECRET_HEX_CHARS)
        return false;
    // secret_hash works on the secret's text, so "AB" and "ab" would give different hashes. Taking
    // lower case only leaves each secret one spelling.
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string encode(const PhoneMessage& message)
{
    if (std::holds_alternative<WatchMessage>(message))
        return dump(typed("watch"));
    if (const auto* hello = std::get_if<HelloMessage>(&message)) {
        json j = typed("hello");
        // A hello without a card leaves the member out, since decode_phone_message refuses an
        // empty secret.
        if (!hello->secret.empty())
            j["secret"] = hello->secret;
        return dump(j);
    }
    // The claim is reached by elimination. An alternative added to PhoneMessage needs its own test
    // above, or it would go out as a claim.
    return dump(typed("claim"));
}

std::string encode(const ConsoleMessage& message)
{
    // The message's actual type selects the to_json overload at compile time, so an alternative
    // added to ConsoleMessage without one does not build.
    return dump(std::visit([](const auto& m) { return to_json(m); }, message));
}

std::optional<PhoneMessage> decode_phone_message(std::string_view text)
{
    std::string type;
    const std::optional<json> j = parse_object(text, type);
    if (!j)
        return std::nullopt;
    if (type == "claim")
        return ClaimMessage {};
    if (type == "watch")
        return WatchMessage {};
    if (type != "hello")
        return std::nullopt;
    // A hello with no secret is valid and comes from a phone that holds no card.
    if (!j->contains("secret"))
        return HelloMessage {};
    std::optional<std::string> secret = text_field(*j, "secret");
    // A malformed secret refuses the message instead of passing for a phone without a card.
    if (!secret || !is_secret_text(*secret))
        return std::nullopt;
    return HelloMessage { std::move(*secret) };
}

std::optional<ConsoleMessage> decode_console_message(std::string_view text)
{
    std::string type;
    const std::optional<json> j = parse_object(text, type);
    if (!j)
        return std::nullopt;
    if (type == "card")
        return decode_card(*j);
    if (type == "state")
        return decode_state(*j);
    if (type == "card_ended")
        return one_text<CardEndedMessage>(*j, "game");
    if (type == "revealed")
        return one_text<RevealedMessage>(*j, "title");
    if (type == "pattern") {
        // The pattern's name is required, while its shape may be absent and is then empty.
        auto pattern = text_field(*j, "pattern");
        auto shape = shape_fields(*j);
        if (!pattern || !shape)
            return std::nullopt;
        return PatternMessage { std::move(*pattern), std::move(*shape) };
    }
    if (type == "refused")
        return one_text<RefusedMessage>(*j, "reason");
    if (type == "verdict")
        return decode_verdict(*j);
    if (type == "game") {
        auto game = text_field(*j, "game");
        auto pattern = text_field(*j, "pattern");
        auto shape = shape_fields(*j);
        if (!game || !pattern || !shape)
            return std::nullopt;
        return GameMessage { std::move(*game), std::move(*pattern), std::move(*shape) };
    }
    // The types from here on carry no fields, so the type alone decides and other members go
    // unread.
    if (type == "unknown_card")
        return UnknownCardMessage {};
    if (type == "stopped")
        return StoppedMessage {};
    if (type == "claim_waiting")
        return ClaimWaitingMessage {};
    if (type == "phones_off")
        return PhonesOffMessage {};
    if (type == "replaced")
        return ReplacedMessage {};
    // An unknown type looks the same to the caller as malformed text. A "tv" object ends here as
    // well, because decode_tv_state is its reader.
    return std::nullopt;
}

} // namespace tunelot::phones
