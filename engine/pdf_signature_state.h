#pragma once

namespace quenrift {

// What a PDF's last signature says of the bytes it covers: the hash of its
// byte ranges against the messageDigest its signer signed. No judgement of
// the certificate.
enum class PdfSignatureState {
  None,           // no signature whose ranges lie in the file
  DigestMatches,  // the signed bytes are exactly the signer's
  DigestDiffers,  // some signed byte changed
  Unreadable,     // its CMS data does not read, or names a digest not known
};

}  // namespace quenrift
