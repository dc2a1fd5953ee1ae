// A phone's card secret: made from the system's generator, kept by the phone, and stored by the
// console only as its SHA-256 hash, so the file of hashes alone opens no card.
#pragma once

#include <string>
#include <string_view>

namespace tunelot::phones {

// 256 bits from the operating system's generator, as 64 lower-case hex digits.
std::string new_secret();

// The SHA-256 of the secret's text, as 64 lower-case hex digits.
std::string secret_hash(std::string_view secret);

} // namespace tunelot::phones
