// What a phone can send, on any bytes: a message the console accepts is one of the phone's
// kinds (a hello, a claim, a TV page's watch), its secret (if any) of the secret's form, and it
// reads back the same after the console's own encoding. The console's messages, read by other
// clients, hold the same rule, the TV pages' state among them.
#include "phones/phone_protocol.h"
#include "tests/fuzz/fuzz_checks.h"

#include <cstdint>

using namespace tunelot::phones;
using tunelot::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const std::optional<PhoneMessage> message = decode_phone_message(text)) {
        if (const auto* hello = std::get_if<HelloMessage>(&*message))
            require(hello->secret.empty() || is_secret_text(hello->secret), "a secret's form");
        const std::optional<PhoneMessage> again = decode_phone_message(encode(*message));
        require(again && *again == *message, "a phone message reads back the same");
    }
    if (const std::optional<ConsoleMessage> message = decode_console_message(text)) {
        if (const auto* card = std::get_if<CardMessage>(&*message))
            require(card->titles.size() == 25, "a card of 25 titles");
        const std::optional<ConsoleMessage> again = decode_console_message(encode(*message));
        require(again && *again == *message, "a console message reads back the same");
    }
    if (const std::optional<TvState> state = decode_tv_state(text)) {
        if (state->check)
            require(state->check->marked.size() == state->check->titles.size(), "a mark a cell");
        const std::optional<TvState> again = decode_tv_state(encode(*state));
        require(again && *again == *state, "a TV page's state reads back the same");
    }
    return 0;
}
