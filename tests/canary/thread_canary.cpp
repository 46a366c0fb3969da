// Two threads adding to one count: with "race" the count is a plain int, a
// data race the thread sanitizer must report; without it an atomic one.
#include <atomic>
#include <cstring>
#include <thread>

namespace {

int racy_count = 0;
std::atomic<int> count{0};

}  // namespace

int main(int argc, char** argv) {
  const bool race = argc > 1 && std::strcmp(argv[1], "race") == 0;
  const auto add = [race] {
    for (int i = 0; i < 1000; ++i) {
      if (race) {
        ++racy_count;
      } else {
        ++count;
      }
    }
  };
  std::thread first(add);
  std::thread second(add);
  first.join();
  second.join();
  return (racy_count + count.load()) > 0 ? 0 : 1;
}
