// Platform layer, the console: standard output, its colours and its code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/SysError.h"

namespace ryl::platform {

/// Writes bytes to standard output; any failure (closed, full, broken pipe) is an error.
SysError WriteStdout(const char* data, std::size_t size);

/// Makes a write to a pipe whose reader has gone, or past the file-size limit, fail like
/// any other write instead of ending the process. A program calls it once at start.
void ReportWriteFailuresAsErrors();

/// True when standard output is an interactive terminal.
bool StdoutIsTerminal();

/// The text attribute word of the console that standard output writes to, or nothing
/// when it writes to no console. A terminal without a console API reports gray on black.
std::optional<std::uint16_t> ConsoleTextAttributes();

/// True where the console takes its colours from escape sequences in the output itself.
bool ConsoleColorsInBand();

/// Sets the console's text attributes beside the output; false where that cannot be done.
bool SetConsoleTextAttributes(std::uint16_t attributes);

/// The console's output code page; 0 where the platform has none.
std::uint32_t ConsoleOutputCodePage();

/// Sets the console's output code page; false when that fails.
bool SetConsoleOutputCodePage(std::uint32_t codePage);

}  // namespace ryl::platform
