#include "rebuild/pdf_ciphers.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>

namespace quenrift {
namespace {

// RC4 lives in the library's legacy provider: a context of our own loads it
// beside the default one, once, and keeps the rest of the process unchanged.
class CipherLibrary {
 public:
  CipherLibrary() : context_(OSSL_LIB_CTX_new()) {
    if (!context_) return;
    defaultProvider_ = OSSL_PROVIDER_load(context_, "default");
    legacyProvider_ = OSSL_PROVIDER_load(context_, "legacy");
  }
  ~CipherLibrary() {
    if (legacyProvider_) OSSL_PROVIDER_unload(legacyProvider_);
    if (defaultProvider_) OSSL_PROVIDER_unload(defaultProvider_);
    if (context_) OSSL_LIB_CTX_free(context_);
  }
  CipherLibrary(const CipherLibrary&) = delete;
  CipherLibrary& operator=(const CipherLibrary&) = delete;

  OSSL_LIB_CTX* context() const { return context_; }

 private:
  OSSL_LIB_CTX* context_;
  OSSL_PROVIDER* defaultProvider_ = nullptr;
  OSSL_PROVIDER* legacyProvider_ = nullptr;
};

OSSL_LIB_CTX* Library() {
  static const CipherLibrary library;
  return library.context();
}

struct CipherFree {
  void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
  void operator()(EVP_MD* digest) const { EVP_MD_free(digest); }
};

std::optional<std::vector<uint8_t>> Digest(const char* name, ByteView data) {
  const std::unique_ptr<EVP_MD, CipherFree> digest(EVP_MD_fetch(Library(), name, nullptr));
  if (!digest) return std::nullopt;
  std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &length, digest.get(), nullptr) != 1) return std::nullopt;
  out.resize(length);
  return out;
}

// Runs the named cipher over data in one go.
std::optional<std::vector<uint8_t>> Cipher(const char* name, bool encrypt, ByteView key, const uint8_t* iv,
                                           ByteView data, bool padded) {
  const std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(Library(), name, nullptr));
  const std::unique_ptr<EVP_CIPHER_CTX, CipherFree> context(EVP_CIPHER_CTX_new());
  if (!cipher || !context || data.size() > static_cast<size_t>(INT32_MAX - 64)) return std::nullopt;
  if (EVP_CipherInit_ex2(context.get(), cipher.get(), nullptr, nullptr, encrypt ? 1 : 0, nullptr) != 1) {
    return std::nullopt;
  }
  // RC4 takes any key length; the PDF key lengths differ from its default.
  if (EVP_CIPHER_CTX_set_key_length(context.get(), static_cast<int>(key.size())) != 1 ||
      EVP_CipherInit_ex2(context.get(), nullptr, key.data(), iv, encrypt ? 1 : 0, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), padded ? 1 : 0) != 1) {
    return std::nullopt;
  }
  std::vector<uint8_t> out(data.size() + 32);
  int written = 0;
  int last = 0;
  if (EVP_CipherUpdate(context.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), out.data() + written, &last) != 1) {
    return std::nullopt;
  }
  out.resize(static_cast<size_t>(written + last));
  return out;
}

const char* AesName(ByteView key) { return key.size() == 32 ? "AES-256-CBC" : "AES-128-CBC"; }

}  // namespace

std::optional<std::vector<uint8_t>> Md5(ByteView data) { return Digest("MD5", data); }

std::optional<std::vector<uint8_t>> Sha2(ShaBits bits, ByteView data) {
  return Digest(bits == ShaBits::k256 ? "SHA2-256" : bits == ShaBits::k384 ? "SHA2-384" : "SHA2-512", data);
}

std::optional<std::vector<uint8_t>> Rc4(ByteView key, ByteView data) {
  return Cipher("RC4", true, key, nullptr, data, false);
}

std::optional<std::vector<uint8_t>> AesCbcDecrypt(ByteView key, ByteView iv, ByteView data, bool padded) {
  if ((key.size() != 16 && key.size() != 32) || iv.size() != 16) return std::nullopt;
  return Cipher(AesName(key), false, key, iv.data(), data, padded);
}

std::optional<std::vector<uint8_t>> AesCbcEncrypt(ByteView key, ByteView iv, ByteView data) {
  if ((key.size() != 16 && key.size() != 32) || iv.size() != 16) return std::nullopt;
  return Cipher(AesName(key), true, key, iv.data(), data, false);
}

}  // namespace quenrift
