// The patterns file: the host's own patterns, kept in the data folder beside the two stores as
// one line of JSON, {"patterns": [{"name": "BIG T", "cells": [0, 1, 2, 3, 4, 7, 12, 17, 22]}]}.
// It is replaced whole through the stores' writer, like every stored file; a damaged one gives
// every complete pattern it still holds.
#pragma once

#include "common/stored_damage.h"
#include "verify/pattern.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tunelot {

inline constexpr char PATTERNS_FILE_NAME[] = "tavix_patterns.json";
// The most bytes read: a hundred times what MAX_OWN_PATTERNS patterns take.
inline constexpr long long PATTERNS_FILE_MAX_BYTES = 2 * 1024 * 1024;
// How the host is told of the file when it is damaged: what it is, and what it holds.
inline constexpr char PATTERNS_FILE_WHAT[] = "Your own patterns";
inline constexpr char PATTERN_UNIT_ONE[] = "pattern";
inline constexpr char PATTERN_UNIT_MANY[] = "patterns";

// What the reader had to leave out of a file that does not read whole: patterns begun but
// broken or against the rules of a drawn pattern, and runs of bytes it could read none from.
// A file that reads whole leaves it empty.
using PatternsDamage = ReadDamage;

// The file's content for the patterns, in their order. Only drawn shapes are written (one
// placement, no count): the built-in patterns are never stored.
std::string patterns_file_text(const std::vector<Pattern>& own);

// Never fails: the patterns of the text that keep the rules of a drawn pattern (a name of at
// most MAX_PATTERN_NAME characters, no built-in name, no name twice, at least one cell of 0–24;
// the first MAX_OWN_PATTERNS), in their order; in a text that is not JSON, every pattern that
// stands whole, wherever it is. `damage` (when given) is told what was left out.
std::vector<Pattern> parse_patterns_file(std::string_view bytes, PatternsDamage* damage = nullptr);

// The patterns of the file at path; none when it is missing. Only its first
// PATTERNS_FILE_MAX_BYTES are read: a larger file is damaged.
std::vector<Pattern> load_patterns_file(const QString& path, PatternsDamage* damage = nullptr);

} // namespace tunelot
