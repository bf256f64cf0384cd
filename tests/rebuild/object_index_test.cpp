#include "rebuild/object_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenrift {
namespace {

// PDF headers are recorded where they start a sector, whether or not the
// carving pass wrote a file for them; "%PDF-" inside a sector is data.
TEST(ObjectIndex, HeadersAreTheOnesThatStartASector) {
  std::string medium(4 * 512, ' ');
  medium.replace(0, 8, "%PDF-1.7");
  medium.replace(700, 8, "%PDF-1.4");  // inside a stream, say
  medium.replace(1024, 8, "%PDF-2.0");
  medium.replace(3 * 512, 8, "%PDF-1.5");
  const std::vector<uint8_t> bytes(medium.begin(), medium.end());
  ObjectIndex index;
  index.Scan(bytes, 0, 0, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(index.HeadersIn(0, 4 * 512), (std::vector<int64_t>{0, 1024, 3 * 512}));
  EXPECT_EQ(index.HeadersIn(1, 3 * 512), (std::vector<int64_t>{1024}));
}

// A rebuilt document ends where its trailer does: after "%%EOF" and one end
// of line, whatever line-end bytes the medium holds after it.
TEST(ObjectIndex, TrailerEndsAfterOneEndOfLine) {
  struct Ending {
    std::string after;  // what follows "%%EOF" on the medium
    int64_t kept;       // of it, the bytes that belong to the document
  };
  for (const Ending& ending : {Ending{"\nstale", 1}, Ending{"\rstale", 1}, Ending{"\r\nstale", 2},
                               Ending{"\n\nstale", 1}, Ending{"\r\n\nstale", 2}, Ending{"\r\rstale", 1},
                               Ending{"stale", 0}}) {
    const std::string trailer = "1 0 obj\n<<>>\nendobj\nstartxref\n12\n%%EOF";
    const std::string medium = trailer + ending.after + std::string(64, ' ');
    const std::vector<uint8_t> bytes(medium.begin(), medium.end());
    ObjectIndex index;
    index.Scan(bytes, 0, 0, static_cast<int64_t>(bytes.size()));
    const std::vector<ObjectIndex::Trailer> trailers = index.TrailersIn(0, static_cast<int64_t>(bytes.size()));
    ASSERT_EQ(trailers.size(), 1u);
    EXPECT_EQ(trailers[0].end, static_cast<int64_t>(trailer.size()) + ending.kept) << ending.after;
  }
}

}  // namespace
}  // namespace quenrift
