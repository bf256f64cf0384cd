#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/pdf_encryption.h"
#include "rebuild/pdf_lexer.h"
#include "rebuild/xref_parser.h"

namespace quenrift {

// The passwords the user gave, tried after the empty one.
using PdfPasswords = std::vector<std::string>;

// How the standard security handler encrypts one kind of data.
enum class PdfCipher { None, Rc4, Aes };

// Decrypts a document's streams and strings with its file key: RC4 or
// AES-128 with a key made for each object (revisions 2 to 4), or AES-256 with
// the file key itself (revisions 5 and 6).
class PdfDecryption {
 public:
  PdfDecryption(std::vector<uint8_t> fileKey, PdfCipher streams, PdfCipher strings, bool encryptMetadata,
                bool keyPerObject)
      : fileKey_(std::move(fileKey)),
        streams_(streams),
        strings_(strings),
        encryptMetadata_(encryptMetadata),
        keyPerObject_(keyPerObject) {}

  // True when the data of the stream with this dictionary is stored
  // encrypted: not a cross-reference stream, nor metadata left in the clear,
  // nor a stream whose own crypt filter is the identity.
  bool EncryptsStream(const PdfValue& dictionary) const;
  // The data of a stream of object number and generation, decrypted; nothing
  // when it does not decrypt (AES data of a wrong length or padding).
  std::optional<std::vector<uint8_t>> DecryptStream(int64_t number, int64_t generation, ByteView data) const {
    return Decrypt(streams_, number, generation, data);
  }
  std::optional<std::vector<uint8_t>> DecryptString(int64_t number, int64_t generation, ByteView data) const {
    return Decrypt(strings_, number, generation, data);
  }
  // The first stored byte that decides the decrypted byte at offset: the same
  // byte for RC4; for AES in CBC mode the start of the cipher block before
  // its own (the first 16 stored bytes are the IV).
  int64_t StoredOffsetOf(int64_t offset) const { return streams_ == PdfCipher::Aes ? offset / 16 * 16 : offset; }
  PdfCipher streamCipher() const { return streams_; }
  // The key RC4 or AES takes for the data of one object.
  std::optional<std::vector<uint8_t>> ObjectKey(PdfCipher cipher, int64_t number, int64_t generation) const;

 private:
  std::optional<std::vector<uint8_t>> Decrypt(PdfCipher cipher, int64_t number, int64_t generation,
                                              ByteView data) const;

  std::vector<uint8_t> fileKey_;
  PdfCipher streams_;
  PdfCipher strings_;
  bool encryptMetadata_;
  bool keyPerObject_;
};

// Whether a document is encrypted, and its decryption when a key was found.
struct PdfSecurity {
  PdfEncryption encryption = PdfEncryption::None;
  std::optional<PdfDecryption> decryption;
};

// A stream's data as its filters take it: stored itself when it lies in the
// clear, else decrypted into holder. Nothing when it does not decrypt, or the
// document is encrypted and no key was found.
std::optional<ByteView> StreamInClear(const PdfSecurity& security, int64_t number, int64_t generation,
                                      const PdfValue& dictionary, ByteView stored, std::vector<uint8_t>& holder);

// Reads the /Encrypt dictionary the trailer of the section at lastSection
// names (found through entries) and derives the file key of the standard
// security handler from the empty user password or one of passwords, each
// tried as the user's and as the owner's. A document with an /Encrypt entry
// whose key cannot be found (another handler, a password not given, a
// dictionary that does not read) says NoKey.
PdfSecurity ReadSecurity(ByteView file, int64_t lastSection, const std::map<int64_t, XrefEntry>& entries,
                         const PdfPasswords& passwords);

}  // namespace quenrift
