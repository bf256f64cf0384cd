#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rebuild/pdf_lexer.h"

namespace quenrift {

// The hashes and ciphers of the standard security handler, as the
// cryptography library gives them. Nothing when the library refuses (or this
// build is without it): the key is then not found, and the document is
// checked on its structure alone.
enum class ShaBits { k256 = 256, k384 = 384, k512 = 512 };
std::optional<std::vector<uint8_t>> Md5(ByteView data);
std::optional<std::vector<uint8_t>> Sha2(ShaBits bits, ByteView data);
// RC4 is its own inverse.
std::optional<std::vector<uint8_t>> Rc4(ByteView key, ByteView data);
// AES in CBC mode with a 16- or 32-byte key. padded: the data ends with
// PKCS#5 padding (removed on decryption; nothing when it is wrong).
std::optional<std::vector<uint8_t>> AesCbcDecrypt(ByteView key, ByteView iv, ByteView data, bool padded);
std::optional<std::vector<uint8_t>> AesCbcEncrypt(ByteView key, ByteView iv, ByteView data);

}  // namespace quenrift

namespace quenrift {

// The digest algorithm (as the library names it) and the signed
// messageDigest attribute of each signer of a DER-encoded CMS SignedData.
struct SignedDigest {
  std::string algorithm;
  std::vector<uint8_t> digest;
};
std::vector<SignedDigest> CmsSignedDigests(ByteView der);
// The digest of first and second, one after the other, by the named
// algorithm, when the library knows it.
std::optional<std::vector<uint8_t>> DigestByName(const std::string& algorithm, ByteView first, ByteView second);

}  // namespace quenrift
