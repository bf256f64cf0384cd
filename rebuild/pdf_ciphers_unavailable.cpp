#include "rebuild/pdf_ciphers.h"

// A build without the cryptography library: no key is ever found, and an
// encrypted document is checked on its structure alone.
namespace quenrift {

std::optional<std::vector<uint8_t>> Md5(ByteView) { return std::nullopt; }
std::optional<std::vector<uint8_t>> Sha2(ShaBits, ByteView) { return std::nullopt; }
std::optional<std::vector<uint8_t>> Rc4(ByteView, ByteView) { return std::nullopt; }
std::optional<std::vector<uint8_t>> AesCbcDecrypt(ByteView, ByteView, ByteView, bool) { return std::nullopt; }
std::optional<std::vector<uint8_t>> AesCbcEncrypt(ByteView, ByteView, ByteView) { return std::nullopt; }

std::vector<SignedDigest> CmsSignedDigests(ByteView) { return {}; }
std::optional<std::vector<uint8_t>> DigestByName(const std::string&, ByteView, ByteView) { return std::nullopt; }

}  // namespace quenrift
