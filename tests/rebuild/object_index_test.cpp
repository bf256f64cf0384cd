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

}  // namespace
}  // namespace quenrift
