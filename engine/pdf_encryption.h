#pragma once

namespace quenrift {

// Whether a PDF is encrypted and, when it is, where the key to read its
// streams came from. Without a key only its structure can be checked.
enum class PdfEncryption {
  None,
  KeyFromEmptyPassword,  // the user password is empty, as for most "protected" PDFs
  KeyFromGivenPassword,  // one of the passwords the user gave
  NoKey,                 // no password tried opens it: its streams stay unread
};

}  // namespace quenrift
