// Errors that the library raises for failed file and console input and output.
#pragma once

#include <stdexcept>
#include <string>

namespace ryl {

/// A failed read or write of a file or of standard output.
class EInOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A failed save: the output could not be made, written or put in its place. An
/// EInOutError too, for whoever does not tell the two apart.
class ESaveError : public EInOutError {
 public:
  using EInOutError::EInOutError;
};

/// The message of a failed file operation: what was tried, the file (quoted for a
/// terminal as ConShownFileName shows it), the system's reason.
std::string FileErrorMessage(const char* action, const std::string& fileName, int errorNumber);

/// The system's words for an error number that the library reported (ForceDirectories'
/// reason, say): strerror's, or on Windows the system's own where they say more.
std::string SystemErrorText(int errorNumber);

}  // namespace ryl
