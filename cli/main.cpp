#include <cstdio>

int main() {
  std::puts("quenrift-cli");
  return 0;
}
