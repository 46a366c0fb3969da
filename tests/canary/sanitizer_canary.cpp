// Commits the fault named on the command line; a sanitizer build must stop it.
#include <climits>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    return 0;
  }
  volatile int index = argc + 2;
  if (std::strcmp(argv[1], "address") == 0) {
    std::vector<int> small(2);
    return small.data()[index];  // heap overflow
  }
  if (std::strcmp(argv[1], "null") == 0) {
    int* volatile pointer = nullptr;
    return *pointer;  // null dereference
  }
  volatile int large = INT_MAX;
  return large + index;  // signed overflow
}
