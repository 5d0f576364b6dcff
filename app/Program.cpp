// Program entry of Vorlex: creates the one application object, runs it, reports escaped errors.
#include "Program.h"

#include <new>
#include <string>

#include "ryl/Errors.h"

namespace vrlx {

TApp* App = nullptr;

namespace {

bool releaseRequested = false;

void ReleaseAppNow() {
  delete App;
  App = nullptr;
  releaseRequested = false;
}

// The kind of an escaped error, named as the run-time names its error classes.
std::string ErrorKind(const std::exception& e) {
  if (dynamic_cast<const ryl::EInOutError*>(&e)) return "EInOutError";
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory";
  return "Exception";
}

}  // namespace

// Terminate calls this from inside Run, while Run still uses the object: the
// release is only noted here and carried out once Run has returned.
void ReleaseApp() { releaseRequested = true; }

int ProgramMain(int argc, char** argv) {
  ryl::InitConsoleProgram(argc, argv);
  try {
    App = new TApp();
    App->ExitProcedure = ReleaseApp;
    App->Init();
    App->Run();
    if (releaseRequested) ReleaseAppNow();
  } catch (const std::exception& e) {
    // Anything that escapes is a failed run, not a success.
    ryl::SetExitCode(1);
    try {
      ryl::ConWriteStrLn(ErrorKind(e) + ": " + e.what());
    } catch (const std::exception&) {
      // Standard output itself is what failed; nothing more can be said.
    }
  }
  if (App) ReleaseAppNow();
  try {
    ryl::ConFlush();
  } catch (const std::exception&) {
  }
  return ryl::ConOutputFailed() ? 1 : ryl::ExitCode();
}

}  // namespace vrlx
