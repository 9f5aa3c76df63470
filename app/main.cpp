#include <cstdio>

int main() {
  std::puts("emberchef: the game is not built yet");
  return 0;
}
