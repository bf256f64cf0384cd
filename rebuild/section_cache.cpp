#include "rebuild/section_cache.h"

#include <algorithm>

namespace quenrift {
namespace {

// Most sections are small, so a short read is tried before a long one.
constexpr int64_t kFirstRead = 64 << 10;
constexpr int64_t kLongRead = 16 << 20;

}  // namespace

std::shared_ptr<const XrefSection> SectionCache::Read(MediumReader& reader, int64_t position, int64_t limit) {
  // What can be read differs only when the limit cuts the long read short.
  const std::pair<int64_t, int64_t> key{position, std::min(kLongRead, limit - position)};
  const auto found = sections_.find(key);
  if (found != sections_.end()) return found->second;
  std::shared_ptr<const XrefSection> section;
  for (int64_t length : {kFirstRead, kLongRead}) {
    const int64_t available = std::min(length, limit - position);
    // The bytes read hold the section, not its document, whose size is not known yet.
    std::optional<XrefSection> parsed = ParseXrefSection(reader.Read(position, available), 0, kDocumentSizeUnknown);
    if (parsed) section = std::make_shared<const XrefSection>(std::move(*parsed));
    if (parsed || available < length) break;
  }
  const size_t entries = section ? section->entries.size() : 0;
  if (entries_ + entries > kMostEntries) {
    sections_.clear();
    entries_ = 0;
  }
  entries_ += entries;
  sections_.emplace(key, section);
  return section;
}

bool SectionCache::Remembered(std::unordered_map<int64_t, bool>& answers, int64_t position,
                              const std::function<bool()>& decide) {
  const auto found = answers.find(position);
  if (found != answers.end()) return found->second;
  const bool answer = decide();
  answers.emplace(position, answer);
  return answer;
}

bool SectionCache::MayBeginSection(int64_t position, const std::function<bool()>& decide) {
  return Remembered(mayBegin_, position, decide);
}

bool SectionCache::LeadsBeforeTrailer(int64_t position, const std::function<bool()>& decide) {
  return Remembered(leadsBefore_, position, decide);
}

const SectionCache::TrailerSplit& SectionCache::SplitTrailers(const std::function<TrailerSplit()>& split) {
  if (!trailers_) trailers_ = split();
  return *trailers_;
}

}  // namespace quenrift
