// linecount: a small program on the console-application library that counts the lines of
// text files or shows the lines that hold a text. It shows the library in use.
#include <exception>
#include <string>

#include "ryl/ConsoleApp.h"
#include "ryl/StrList.h"
#include "ryl/Strings.h"

namespace {

using namespace ryl;

enum Action : std::int64_t { kCount = 1, kFind = 2 };

class TLineCountApp : public TRyConsoleApp {
 public:
  TLineCountApp() : TRyConsoleApp("TLineCountApp") {
    AppName = "linecount";
    Version.MajorVersion = 1;
    AppDate = TDateTime{2026, 12, 22};
    Description = "Counts the lines of text files, or shows the lines that hold a text.";
    Author = "The Vorlex authors";
    HomePage = "https://vorlex.example.org/";
    Usage = "\r\nUsage: " + ExeShortName() + " count|find [-i] [--text=STR] FILE...";
  }

  int Run() {
    TRyCmdLineParser& clp = *CmdLineParser;
    // The shell has split the arguments already. The first one names the action,
    // unless it is an option such as --help.
    clp.SetParsingMode(pmRuntimeArgs);
    if (!clp.Argv().empty() && !clp.Argv().front().starts_with('-')) clp.SetCommandPosition(1);
    clp.RegisterCommand("c", "count", "Counts the lines of each file.", kCount);
    clp.RegisterCommand("f", "find", "Shows the lines that hold the text.", kFind);
    clp.SetAcceptUnknownParams(true);  // the file names
    clp.RegisterOption("t", "text", vtRequired, false, false, "The text that <color=yellow>find</color> looks for.",
                       "STR", "");
    clp.RegisterOption("i", "ignore-case", vtNone, false, false, "Find the text in any letter case.", "", "");
    clp.RegisterOption("h", "help", vtNone, false, false, "Show this help.", "", "");
    clp.RegisterOptionExtraInfo("t", 8, "Example: linecount find --text=TODO notes.txt");
    OptionsHelp = "\r\nOptions:\r\n" + clp.OptionsUsageText("  ", "", 80, "  ", 26);

    clp.Parse();
    if (clp.ErrorCount() > 0) {
      DisplayError(clp.ErrorsStr());
      DisplayTryHelp();
      return 2;
    }
    if (clp.IsOptionExists("help") || clp.Command().empty()) {
      Display(true, true, true, false, false, false);
      return 0;
    }

    const TClpCommand& command = clp.Commands()[static_cast<std::size_t>(clp.GetCommandIndex(clp.Command()))];
    const bool ignoreCase = clp.IsOptionExists("i");
    std::string text = clp.GetOptionValue("text", "");
    if (command.Tag == kFind && text.empty()) {
      DisplayError("find needs a non-empty --text.");
      return 2;
    }
    if (ignoreCase) text = UpperCase8(text);

    for (const TClpUnknownParam& file : clp.UnknownParams()) {
      TRyStrList lines;
      lines.LoadFromFile(file.Param);
      if (command.Tag == kCount) {
        ConWriteStr(file.Param + ": ");
        ConWriteLn(std::to_string(lines.Count()), ColorGreen, ColorUnchanged);
        continue;
      }
      int number = 0;
      for (PSLItem item = lines.First(); item != nullptr; item = item->Next) {
        ++number;
        const std::string line = ignoreCase ? UpperCase8(item->Str) : std::string(item->Str);
        if (line.find(text) != std::string::npos)
          ConWriteStrLn(file.Param + ":" + std::to_string(number) + ": " + std::string(item->Str));
      }
    }
    return 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  InitConsoleProgram(argc, argv);  // before any output: decides about colours
  int code = 1;
  try {
    TLineCountApp app;
    code = app.Run();
    ConFlush();
  } catch (const std::exception& e) {
    try {
      ConWriteStrLn(std::string("Error: ") + e.what());
      ConFlush();
    } catch (const std::exception&) {
      // Standard output itself failed; there is nowhere left to say so.
    }
    code = 1;
  }
  return code;
}
