/*
 * Appends JSON to a stream as the calls come in, with one flag, needComma_, to place the commas. A
 * finished value sets it; an opening bracket or a key clears it. Nesting is not tracked, so the
 * caller must pair each Begin with its End and put a Key before each value in an object.
 */
#include "cli/json_writer.h"

#include <cstdio>

namespace quenrift {

void JsonWriter::BeforeValue() {
  if (needComma_) out_ << ',';
  needComma_ = true;
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  out_ << '{';
  needComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  out_ << '}';
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  out_ << '[';
  needComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  out_ << ']';
  needComma_ = true;
  return *this;
}

// After "a":1, Key("b") writes ,"b": and clears the flag, so no comma comes between the colon and
// the value.
JsonWriter& JsonWriter::Key(const std::string& key) {
  String(key);
  out_ << ':';
  needComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::String(const std::string& value) {
  BeforeValue();
  out_ << '"';
  for (const char c : value) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out_ << '\\' << c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out_ << escaped;
    } else {
      out_ << c;
    }
  }
  out_ << '"';
  return *this;
}

JsonWriter& JsonWriter::Number(int64_t value) {
  BeforeValue();
  out_ << value;
  return *this;
}

JsonWriter& JsonWriter::Number(double value) {
  BeforeValue();
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  out_ << text;
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ << (value ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ << "null";
  return *this;
}

}  // namespace quenrift
