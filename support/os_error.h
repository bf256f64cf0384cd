#pragma once

#include <stdexcept>

namespace quenrift {

// An operating-system call failed; the message is the system's text for it.
class EOSError : public std::runtime_error {
 public:
  explicit EOSError(int errorCode);
  int errorCode() const { return errorCode_; }

 private:
  int errorCode_;
};

}  // namespace quenrift
