#pragma once

#include <cstdint>
#include <sstream>
#include <string>

namespace quenrift {

// Writes one JSON value by hand: objects, arrays, strings, numbers and null, with
// commas placed for the caller.
class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(const std::string& key);
  JsonWriter& String(const std::string& value);
  JsonWriter& Number(int64_t value);
  JsonWriter& Number(double value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  std::string Text() const { return out_.str(); }

 private:
  void BeforeValue();

  std::ostringstream out_;
  bool needComma_ = false;
};

}  // namespace quenrift
