// Text from outside (a name, a value, an argument) as a message shows it on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace ryl {

/// The text as it is, or, where standard output is a terminal and the text holds a
/// control (C0, DEL, C1, a byte of no UTF-8 character, a mark that reorders or breaks a
/// line) or begins with "$'", in the shell's $'...' form; redirected output has it byte
/// for byte.
std::string TerminalQuoted(std::string_view text);

/// Whether TerminalQuoted quotes: standard output is a terminal, unless the console's
/// sink says otherwise.
bool QuotingForTerminal();
void SetQuotingForTerminal(bool quoting);

}  // namespace ryl
