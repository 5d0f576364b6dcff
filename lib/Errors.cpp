// Errors that the library raises for failed file and console input and output.
#include "ryl/Errors.h"

#include "TerminalQuote.h"
#include "platform/System.h"

namespace ryl {

std::string FileErrorMessage(const char* action, const std::string& fileName, int errorNumber) {
  std::string message = std::string(action) + " \"" + TerminalQuoted(fileName) + "\"";
  if (errorNumber != 0) message += ": " + SystemErrorText(errorNumber);
  return message;
}

std::string SystemErrorText(int errorNumber) { return platform::ErrorText(errorNumber); }

}  // namespace ryl
