// vorlex: generates Delphi package files (DPK) from a template.
#include "Program.h"

int main(int argc, char** argv) { return vrlx::ProgramMain(argc, argv); }
