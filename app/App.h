// The generator application: option table, validation of the parse result, and the
// generation of a DPK file from a template.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ryl/ConsoleApp.h"
#include "ryl/TextFile.h"

namespace vrlx {

/// What the command line asks the generator to do.
struct TAppParams {
  std::string TemplateFile;
  std::string Description;
  std::string LibPrefix;
  std::string LibSuffix;
  std::string LibVersion;
  std::string OutputFile;
};

/// The Vorlex generator.
class TApp : public ryl::TRyConsoleApp {
 public:
  TApp() : TRyConsoleApp("TApp") {}

  /// Fills the application information and the text sections.
  void Init();
  /// Registers the options, parses, processes the result and generates unless terminated.
  void Run();
  void RegisterOptions();
  void ProcessOptions();
  void PerformMainAction();

  void DisplayHelpAndExit(std::int32_t exitCode);
  /// Writes the message plainly (when there is one), then Usage and TryHelp.
  void DisplayShortUsageAndExit(std::string_view message, std::int32_t exitCode);
  void DisplayBannerAndExit(std::int32_t exitCode);
  /// Says which character of which option's value cannot be written in the template's
  /// code page (`where` names it, and `advice` says what to do) or anywhere, and that
  /// the value may have come garbled; the run fails.
  void RefuseValue(std::string_view shortName, std::string_view longName, const ryl::TTextRefusal& refusal,
                   std::string_view where, std::string_view advice);
  /// Says that the output file was not saved, and why; the run fails.
  void ReportSaveFailure(const std::string& reason);

  TAppParams AppParams;
};

}  // namespace vrlx
