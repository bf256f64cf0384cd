// How near a cut each JPEG check turns down foreign bytes, and how fast it
// reads a whole JPEG: our syntax follower against libjpeg-turbo's entropy
// decoder (jpeg_read_coefficients, no inverse transform), which fails on an
// error or a corrupt-data warning. Built and run by bench/jpeg_cut_bench.sh.
//   jpeg_cut_bench FOREIGN.jpg PHOTO.jpg...
#include <cstddef>
#include <cstdio>
// After the two above, which it needs and does not include.
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "rebuild/jpeg_syntax.h"

namespace {

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  // An empty second iterator marks the end of the stream. A file that cannot be opened comes back
  // as an empty vector, with no error.
  return {std::istreambuf_iterator<char>(file), {}};
}

struct Failure {
  // Must stay the first member: libjpeg hands the callbacks only common->err, and Bail casts that
  // pointer back to the whole Failure.
  jpeg_error_mgr manager;
  std::jmp_buf back;
  j_decompress_ptr info;
};

// libjpeg does not expect error_exit to return, so this jumps back to the setjmp in
// LibjpegFirstBad.
void Bail(j_common_ptr common) { std::longjmp(reinterpret_cast<Failure*>(common->err)->back, 1); }
// libjpeg passes level -1 for a corrupt-data warning and 0 or more for trace messages. Only the
// warning ends the read; without this handler the decoder would carry on past it.
void Warned(j_common_ptr common, int level) {
  if (level < 0) Bail(common);
}

// Where libjpeg-turbo stopped reading when it met the first fault, or nothing.
std::optional<size_t> LibjpegFirstBad(const std::vector<uint8_t>& data) {
  jpeg_decompress_struct info{};
  Failure failure{};
  info.err = jpeg_std_error(&failure.manager);
  // Set after jpeg_std_error, which fills in every handler and would overwrite these two.
  failure.manager.error_exit = Bail;
  failure.manager.emit_message = Warned;
  if (setjmp(failure.back) != 0) {
    // What has been consumed is the size less what the source still holds: 5000 bytes with 1200
    // unread give 3800. A null src means the failure came before the source was set up, and the
    // result is 0.
    const size_t at = data.size() - (info.src != nullptr ? info.src->bytes_in_buffer : data.size());
    jpeg_destroy_decompress(&info);
    return at;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  jpeg_read_coefficients(&info);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return std::nullopt;
}

// Distances are kept only for cuts that were caught, so cuts equals missed plus distances.size(),
// and a missed cut does not affect the mean or the percentiles.
struct Tally {
  long cuts = 0;
  long missed = 0;  // passed whole
  std::vector<long> distances;
  void Add(std::optional<size_t> bad, size_t cut) {
    ++cuts;
    if (!bad) {
      ++missed;
      return;
    }
    // Subtracted as signed numbers, since size_t would wrap when the stop lies before the cut.
    // Such a stop counts as 0: for a cut at 5000, 5120 gives 120 and 4990 gives 0.
    distances.push_back(std::max(0L, static_cast<long>(*bad) - static_cast<long>(cut)));
  }
  std::string Row() {
    // The percentiles and the worst case, read from back(), depend on this order.
    std::sort(distances.begin(), distances.end());
    double mean = 0;
    for (long d : distances) mean += static_cast<double>(d);
    mean = distances.empty() ? 0 : mean / static_cast<double>(distances.size());
    const auto at = [&](double share) {
      // The index is rounded down: of 8 distances, the median is index 3 (3.5) and the 90th
      // percentile index 6 (6.3).
      return distances.empty() ? 0L : distances[static_cast<size_t>(share * static_cast<double>(distances.size() - 1))];
    };
    char row[160];
    std::snprintf(row, sizeof row, "%ld/%ld | %.0f | %ld | %ld | %ld", cuts - missed, cuts, mean, at(0.5), at(0.9),
                  distances.empty() ? 0L : distances.back());
    return row;
  }
};

// Counted in processor time: the machine may be busy with other work.
template <typename Check>
double MegabytesPerSecond(const std::vector<uint8_t>& jpeg, Check check) {
  const std::clock_t start = std::clock();
  int rounds = 0;
  double seconds = 0;
  // Repeats the check until half a second of processor time is used, so the clock's coarse steps
  // matter little and the division below never sees zero. For 2,000,000 bytes, 30 rounds in 0.6 s
  // give 100 MB/s.
  while (seconds < 0.5) {
    check(jpeg);
    ++rounds;
    seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  }
  return static_cast<double>(jpeg.size()) * rounds / seconds / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::vector<uint8_t> other = ReadFile(argv[1]);
  std::string words;
  while (words.size() < other.size()) words += "disk sector page note draft ";
  // The fixed seed gives the same noise on every run, so results can be compared.
  std::mt19937 random(1);
  std::vector<uint8_t> noise(other.size());
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> foreign = {
      {"random", noise}, {"text", std::vector<uint8_t>(words.begin(), words.end())}, {"other photo", other}};
  std::printf("| JPEG | foreign bytes | check | turned down | mean bytes past the cut | median | 90th percentile | "
              "worst |\n|---|---|---|---|---|---|---|---|\n");
  // Held back until the first table is complete, as the speeds form a table of their own.
  std::vector<std::string> speeds;
  for (int i = 2; i < argc; ++i) {
    const std::vector<uint8_t> jpeg = ReadFile(argv[i]);
    // Without a slash, rfind gives npos, and adding 1 wraps to 0, which keeps the whole name.
    const std::string name = std::string(argv[i]).substr(std::string(argv[i]).rfind('/') + 1);
    for (const auto& [kind, tail] : foreign) {
      Tally ours, theirs;
      // About 400 cuts per photo: 4,000,000 bytes are cut every 10,000. A file of 1040 bytes or
      // less gets none, and its rows show 0/0.
      for (size_t cut = 1024; cut + 16 < jpeg.size(); cut += std::max<size_t>(jpeg.size() / 400, 1)) {
        std::vector<uint8_t> spliced(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(cut));
        // The tail is read from the same offset as the cut, wrapping round if it is shorter, until
        // the splice is as long as the photo.
        for (size_t at = cut; spliced.size() < jpeg.size(); ++at) spliced.push_back(tail[at % tail.size()]);
        ours.Add(quenrift::FirstBadJpegByte(spliced), cut);
        theirs.Add(LibjpegFirstBad(spliced), cut);
      }
      std::printf("| %s | %s | syntax follower | %s |\n", name.c_str(), kind, ours.Row().c_str());
      std::printf("| %s | %s | libjpeg-turbo | %s |\n", name.c_str(), kind, theirs.Row().c_str());
    }
    char speed[200];
    std::snprintf(speed, sizeof speed, "| %s | %zu | %.0f | %.0f |", name.c_str(), jpeg.size(),
                  MegabytesPerSecond(jpeg, [](const std::vector<uint8_t>& j) { return quenrift::FirstBadJpegByte(j); }),
                  MegabytesPerSecond(jpeg, LibjpegFirstBad));
    speeds.push_back(speed);
  }
  std::printf("\n| JPEG | bytes | syntax follower MB/s of CPU time | libjpeg-turbo MB/s of CPU time |\n"
              "|---|---|---|---|\n");
  for (const std::string& row : speeds) std::printf("%s\n", row.c_str());
}
