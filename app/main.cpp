#include <cstdio>
#include <string_view>

#include "app/headless_demo.h"

namespace {
void PrintUsage() {
  std::puts(
      "usage: emberchef [--demo]\n"
      "  --demo   load the scene \"Demo\" of assets/build.json headless, run 3 s of game time\n"
      "           and print what happened (also what runs without arguments, for now)\n"
      "  --help   this text");
}
}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintUsage();
      return 0;
    }
    if (arg != "--demo") {
      std::fprintf(stderr, "emberchef: unknown option \"%s\"\n", argv[i]);
      PrintUsage();
      return 2;
    }
  }
  return emberchef::RunHeadlessDemo();
}
