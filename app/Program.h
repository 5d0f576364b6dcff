// Program entry of Vorlex: creates the one application object, runs it, reports escaped errors.
#pragma once

#include "App.h"

namespace vrlx {

/// The one application object while the program runs.
extern TApp* App;

/// The ExitProcedure of App: asks for the application object to be released.
void ReleaseApp();

/// Runs the program and returns the process exit code.
int ProgramMain(int argc, char** argv);

}  // namespace vrlx
