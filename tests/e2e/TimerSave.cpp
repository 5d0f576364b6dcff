// A program on the library with a timer of its own: its SIGALRM handler counts ticks
// while it saves a file in many writes, then it says how many ticks came. Used by the
// end-to-end tests to show that a handler of the program's own keeps its save.
// Usage: timersave FILE
#include <csignal>
#include <cstdio>
#include <string>

#include "ryl/Console.h"
#include "ryl/ConsoleApp.h"
#include "ryl/Errors.h"
#include "ryl/FileUtils.h"

namespace {

volatile std::sig_atomic_t ticks = 0;

void Tick(int) { ticks = ticks + 1; }

}  // namespace

int main(int argc, char** argv) {
  ryl::InitConsoleProgram(argc, argv);
  if (argc != 2) return 2;
  struct sigaction timer {};
  timer.sa_handler = Tick;
  sigemptyset(&timer.sa_mask);
  timer.sa_flags = SA_RESTART;
  sigaction(SIGALRM, &timer, nullptr);
  const std::string piece(4096, 'x');
  try {
    ryl::TAtomicFileWriter out(argv[1]);
    for (int k = 0; k < 64; ++k) out.Write(piece.data(), piece.size());
    out.Commit();
  } catch (const ryl::EInOutError& e) {
    ryl::ConWriteStrLn(std::string("failed: ") + e.what());
    return 1;
  }
  ryl::ConWriteStrLn("saved, " + std::to_string(ticks) + " ticks");
  return 0;
}
