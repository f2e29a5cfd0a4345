// The parse floor of a data file: the time to map it and convert every
// token with std::from_chars on all cores, doing nothing else. What a
// reader of the whole file cannot beat; bench/compare_long.sh sets the
// programs' times against it. Usage: parse_floor FILE [repeats]
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r'; }

// Converts the tokens of [p, end) and sums them, so that nothing is left out.
double SumTokens(const char* p, const char* end) {
  double sum = 0;
  while (p < end) {
    while (p < end && IsBlank(*p)) ++p;
    if (p >= end) break;
    double v = 0;
    const auto [next, error] = std::from_chars(p, end, v);
    if (error == std::errc()) sum += v;
    p = next > p ? next : p + 1;
    while (p < end && !IsBlank(*p)) ++p;
  }
  return sum;
}

double ParseOnce(const char* data, std::size_t size, unsigned threads) {
  std::vector<const char*> cuts{data};
  for (unsigned t = 1; t < threads; ++t) {
    const char* c = data + size * t / threads;
    while (c < data + size && *c != '\n') ++c;
    cuts.push_back(std::max(c, cuts.back()));
  }
  cuts.push_back(data + size);
  std::vector<double> sums(threads);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&, t] { sums[t] = SumTokens(cuts[t], cuts[t + 1]); });
  for (auto& th : pool) th.join();
  double sum = 0;
  for (double s : sums) sum += s;
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: parse_floor FILE [repeats]\n");
    return 2;
  }
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  double best = 1e30, sum = 0;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(argv[1], O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
      std::perror(argv[1]);
      return 1;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) {
      std::perror("mmap");
      return 1;
    }
    sum = ParseOnce(static_cast<const char*>(map), size, std::max(1u, std::thread::hardware_concurrency()));
    munmap(map, size);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("%.4f s (best of %d; checksum %g)\n", best, repeats, sum);
  return 0;
}
