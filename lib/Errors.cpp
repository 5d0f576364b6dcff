// Errors that the library raises for failed file and console input and output.
#include "ryl/Errors.h"

#include <cstring>

#include "ryl/Console.h"

namespace ryl {

std::string FileErrorMessage(const char* action, const std::string& fileName, int errorNumber) {
  std::string message = std::string(action) + " \"" + ConShownFileName(fileName) + "\"";
  if (errorNumber != 0) message += std::string(": ") + std::strerror(errorNumber);
  return message;
}

}  // namespace ryl
