// The generator application: option table, validation of the parse result, and the
// generation of a DPK file from a template.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ryl/ConsoleApp.h"
#include "ryl/TextTemplate.h"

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
  /// Says why the template cannot take a value (which character of which option's
  /// value, where, and what to do; or that the template is UTF-16); the run fails.
  void RefuseValue(const ryl::TRyTextTemplate& tpl, const ryl::TValueRefusal& refusal);
  /// Says that the output file was not saved, and why; the run fails.
  void ReportSaveFailure(const std::string& reason);

  TAppParams AppParams;
};

}  // namespace vrlx
