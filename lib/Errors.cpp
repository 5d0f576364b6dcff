// Errors that the library raises for failed file and console input and output.
#include "ryl/Errors.h"

#include "platform/System.h"
#include "ryl/Console.h"

namespace ryl {

std::string FileErrorMessage(const char* action, const std::string& fileName, int errorNumber) {
  std::string message = std::string(action) + " \"" + ConShownFileName(fileName) + "\"";
  if (errorNumber != 0) message += ": " + SystemErrorText(errorNumber);
  return message;
}

std::string SystemErrorText(int errorNumber) { return platform::ErrorText(errorNumber); }

}  // namespace ryl
