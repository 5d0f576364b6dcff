// What the console's writers share inside the library: its buffer and its colours,
// changed without the flush that the public operations add.
#pragma once

#include <string_view>

#include "ryl/Console.h"

namespace ryl::console_detail {

/// Buffers the text and its line end together; a terminal gets them at once.
void Append(std::string_view text, std::string_view lineEnd);
/// The colour operations of Console.h without their flush.
void SetTextColor(TConsoleColor color);
void SetBackgroundColor(TConsoleColor color);
void RestoreDefaultColors();

}  // namespace ryl::console_detail
