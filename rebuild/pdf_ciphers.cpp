/*
 * Answers hash, cipher and signature questions through OpenSSL and turns a refusal into nothing or
 * an empty list. The fixed set of hashes and ciphers is fetched once into a process-wide
 * CipherLibrary; Md5 and Sha2 reach it through Digest, Rc4 and the AES calls through Cipher, and
 * both look an algorithm up by its exact name. CmsSignedDigests yields algorithm names with their
 * digests, and DigestByName takes such a name and fetches it from OpenSSL's default context, so
 * these two do not touch the shared library.
 */
#include "rebuild/pdf_ciphers.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/provider.h>

#include <map>
#include <memory>
#include <string>

namespace quenrift {
namespace {

// One deleter overloaded by pointer type, so that a unique_ptr of any of these handles frees it on
// every return path.
struct CipherFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
  void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
  void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
  void operator()(EVP_MD* digest) const { EVP_MD_free(digest); }
};

// RC4 lives in the library's legacy provider: a context of our own loads it
// beside the default one, once, and keeps the rest of the process unchanged.
// Each algorithm is fetched once too (a fetch costs more than a short
// stream's decryption); fetched algorithms may be shared between threads.
class CipherLibrary {
 public:
  // Loading a provider by hand stops OpenSSL from adding the default one by itself, so both are
  // loaded here. A fetch that fails stores a null pointer, and without a context the maps stay
  // empty; Digest and Cipher answer null either way.
  CipherLibrary() : context_(OSSL_LIB_CTX_new()) {
    if (!context_) return;
    defaultProvider_ = OSSL_PROVIDER_load(context_, "default");
    legacyProvider_ = OSSL_PROVIDER_load(context_, "legacy");
    for (const char* name : {"MD5", "SHA2-256", "SHA2-384", "SHA2-512"}) {
      digests_.emplace(name, EVP_MD_fetch(context_, name, nullptr));
    }
    for (const char* name : {"RC4", "AES-128-CBC", "AES-256-CBC"}) {
      ciphers_.emplace(name, EVP_CIPHER_fetch(context_, name, nullptr));
    }
  }
  // The fetched algorithms go before the providers that implement them, and those before the
  // context. The maps' own destructors would run only after this body, hence the explicit
  // clearing.
  ~CipherLibrary() {
    digests_.clear();
    ciphers_.clear();
    if (legacyProvider_) OSSL_PROVIDER_unload(legacyProvider_);
    if (defaultProvider_) OSSL_PROVIDER_unload(defaultProvider_);
    if (context_) OSSL_LIB_CTX_free(context_);
  }
  CipherLibrary(const CipherLibrary&) = delete;
  CipherLibrary& operator=(const CipherLibrary&) = delete;

  const EVP_MD* Digest(const std::string& name) const {
    const auto found = digests_.find(name);
    return found != digests_.end() ? found->second.get() : nullptr;
  }
  const EVP_CIPHER* Cipher(const std::string& name) const {
    const auto found = ciphers_.find(name);
    return found != ciphers_.end() ? found->second.get() : nullptr;
  }

 private:
  OSSL_LIB_CTX* context_;
  OSSL_PROVIDER* defaultProvider_ = nullptr;
  OSSL_PROVIDER* legacyProvider_ = nullptr;
  std::map<std::string, std::unique_ptr<EVP_MD, CipherFree>> digests_;
  std::map<std::string, std::unique_ptr<EVP_CIPHER, CipherFree>> ciphers_;
};

// The static is built on the first call, which the language guards when several threads arrive
// together, and is only read afterwards.
const CipherLibrary& Library() {
  static const CipherLibrary library;
  return library;
}

struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Hashes the parts in order as one run of bytes, so "ab" and "c" give the digest of "abc". A null
// digest, as a failed look-up gives, ends in nothing here, so callers pass it on unchecked.
std::optional<std::vector<uint8_t>> DigestOf(const EVP_MD* digest, std::initializer_list<ByteView> parts) {
  const std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  if (digest == nullptr || !context || EVP_DigestInit_ex2(context.get(), digest, nullptr) != 1) return std::nullopt;
  for (ByteView part : parts) {
    if (EVP_DigestUpdate(context.get(), part.data(), part.size()) != 1) return std::nullopt;
  }
  // Room for the largest digest, cut below to the length the library reports: 16 bytes for MD5.
  std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), out.data(), &length) != 1) return std::nullopt;
  out.resize(length);
  return out;
}

std::optional<std::vector<uint8_t>> Digest(const char* name, ByteView data) {
  return DigestOf(Library().Digest(name), {data});
}

// Runs the named cipher over data in one go.
std::optional<std::vector<uint8_t>> Cipher(const char* name, bool encrypt, ByteView key, const uint8_t* iv,
                                           ByteView data, bool padded) {
  const EVP_CIPHER* cipher = Library().Cipher(name);
  const std::unique_ptr<EVP_CIPHER_CTX, CipherFree> context(EVP_CIPHER_CTX_new());
  // OpenSSL counts in int; the margin keeps the size of out, and so the sum of written and last,
  // within that range.
  if (cipher == nullptr || !context || data.size() > static_cast<size_t>(INT32_MAX - 64)) return std::nullopt;
  // Only the cipher is set at first, because the key length must be in place before the key is
  // read; the second init supplies key and iv.
  if (EVP_CipherInit_ex2(context.get(), cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr) != 1) {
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
  // The final call fails on wrong padding, or on unpadded AES input that is not whole 16-byte
  // blocks. In padded decryption the update holds back the last block: 32 bytes ending in 5 bytes
  // of padding give 16 written and 11 last, so out ends up 27 long.
  if (EVP_CipherUpdate(context.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), out.data() + written, &last) != 1) {
    return std::nullopt;
  }
  out.resize(static_cast<size_t>(written + last));
  return out;
}

// Every size but 32 gets the 16-byte name, so callers check the key size first.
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
  // Cipher hands the iv on as a bare pointer and OpenSSL reads 16 bytes through it, so its length
  // has to be checked here.
  if ((key.size() != 16 && key.size() != 32) || iv.size() != 16) return std::nullopt;
  return Cipher(AesName(key), false, key, iv.data(), data, padded);
}

// Adds no padding: data must be a multiple of 16 bytes long, or nothing comes back.
std::optional<std::vector<uint8_t>> AesCbcEncrypt(ByteView key, ByteView iv, ByteView data) {
  if ((key.size() != 16 && key.size() != 32) || iv.size() != 16) return std::nullopt;
  return Cipher(AesName(key), true, key, iv.data(), data, false);
}

std::vector<SignedDigest> CmsSignedDigests(ByteView der) {
  std::vector<SignedDigest> digests;
  // BIO_new_mem_buf takes a negative length to mean a zero-terminated string, so a size that does
  // not fit in int must not reach the cast.
  if (der.size() > static_cast<size_t>(INT32_MAX)) return digests;
  const std::unique_ptr<BIO, CipherFree> input(BIO_new_mem_buf(der.data(), static_cast<int>(der.size())));
  const std::unique_ptr<CMS_ContentInfo, CipherFree> cms(input ? d2i_CMS_bio(input.get(), nullptr) : nullptr);
  if (!cms) return digests;
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  for (int i = 0; signers != nullptr && i < sk_CMS_SignerInfo_num(signers); ++i) {
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, i);
    X509_ALGOR* algorithm = nullptr;
    CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &algorithm, nullptr);
    const ASN1_OBJECT* algorithmObject = nullptr;
    if (algorithm != nullptr) X509_ALGOR_get0(&algorithmObject, nullptr, nullptr, algorithm);
    // With -3 the attribute counts only when it occurs once and holds a single value; otherwise
    // the signer is skipped.
    const auto* digest = static_cast<const ASN1_OCTET_STRING*>(CMS_signed_get0_data_by_OBJ(
        signer, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
    // An algorithm unknown to OpenSSL is named "UNDEF" rather than null, so its signer is still
    // listed, and DigestByName then finds no such digest.
    const char* name = algorithmObject ? OBJ_nid2sn(OBJ_obj2nid(algorithmObject)) : nullptr;
    if (digest == nullptr || name == nullptr) continue;
    const uint8_t* bytes = ASN1_STRING_get0_data(digest);
    // The bytes belong to cms, which is freed on return, so they are copied.
    digests.push_back({name, std::vector<uint8_t>(bytes, bytes + ASN1_STRING_length(digest))});
  }
  return digests;
}

std::optional<std::vector<uint8_t>> DigestByName(const std::string& algorithm, ByteView first, ByteView second) {
  const std::unique_ptr<EVP_MD, CipherFree> digest(EVP_MD_fetch(nullptr, algorithm.c_str(), nullptr));
  return DigestOf(digest.get(), {first, second});
}

}  // namespace quenrift
