/*
 * Finds the file key of an encrypted PDF and uses it to decrypt streams and strings. ReadSecurity
 * goes from the trailer to the /Encrypt dictionary, turns that into EncryptFields, and tries each
 * password until one reproduces the check data stored in /U or /O. Revisions 2 to 4 go through MD5
 * and RC4, revisions 5 and 6 through SHA-2 and AES. The key found then moves into a PdfDecryption,
 * which StreamInClear consults for each stream. Failures travel up as an empty optional, so an
 * unreadable dictionary or a wrong password ends as NoKey.
 */
#include "rebuild/pdf_security.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "rebuild/pdf_ciphers.h"
#include "rebuild/stream_data.h"

namespace quenrift {
namespace {

using Bytes = std::vector<uint8_t>;

// What a password shorter than 32 bytes is padded with (revisions 2 to 4).
constexpr std::array<uint8_t, 32> kPadding = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                              0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                              0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// AES-256 passwords are UTF-8, at most 127 bytes of it.
constexpr size_t kMostAesPasswordBytes = 127;

// The view borrows the string's bytes, so the string must outlive it.
ByteView View(const std::string& text) {
  return ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Builds the input of the hashes below: the order of the parts is the order in which they are
// hashed, and an empty view adds nothing.
Bytes Join(std::initializer_list<ByteView> parts) {
  Bytes joined;
  for (ByteView part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// The fields of an /Encrypt dictionary of the standard security handler.
struct EncryptFields {
  int64_t version = 0;   // /V
  int64_t revision = 0;  // /R
  // Length of the file key in bytes: 5 for revision 2, 5 to 16 for revisions 3 and 4, and 32 from
  // revision 5 on.
  size_t keyBytes = 5;
  std::string owner;      // /O
  std::string user;       // /U
  std::string ownerKey;   // /OE
  std::string userKey;    // /UE
  uint32_t permissions = 0;
  bool encryptMetadata = true;
  // RC4 stands for versions below 4, which name no crypt filters; ReadFields replaces both ciphers
  // from version 4 on.
  PdfCipher streams = PdfCipher::Rc4;
  PdfCipher strings = PdfCipher::Rc4;
  std::string firstId;  // the first string of the trailer's /ID
};

// Takes the dictionary directly from the trailer or follows one reference to it through the
// cross-reference entries.
std::optional<PdfValue> DictionaryOf(ByteView file, const PdfValue& value,
                                     const std::map<int64_t, XrefEntry>& entries) {
  if (value.kind == PdfValue::Kind::Dictionary) return value;
  if (value.kind != PdfValue::Kind::Reference) return std::nullopt;
  // The /Encrypt dictionary never lies in an object stream.
  const auto entry = entries.find(value.integer);
  if (entry == entries.end() || !entry->second.offset()) return std::nullopt;
  const int64_t offset = *entry->second.offset();
  if (offset < 0 || offset >= static_cast<int64_t>(file.size())) return std::nullopt;
  PdfLexer lexer(file, offset);
  const std::optional<ObjectHeader> header = TakeObjectHeader(lexer);
  // The file may still have holes or misplaced clusters when this runs, so the object found at the
  // offset must carry the number and generation of the reference before its contents are believed.
  if (!header || header->number != value.integer || header->generation != value.generation) return std::nullopt;
  std::optional<PdfValue> dictionary = lexer.TakeValue();
  if (!dictionary || dictionary->kind != PdfValue::Kind::Dictionary) return std::nullopt;
  return dictionary;
}

// A missing entry and one of another type both give an empty string, which the length checks in
// ReadFields then reject where the revision needs the entry.
std::string StringAt(const PdfValue& dictionary, std::string_view key) {
  const PdfValue* value = dictionary.Find(key);
  return value != nullptr && value->kind == PdfValue::Kind::String ? value->text : std::string();
}

// The cipher of the crypt filter the entry (/StmF or /StrF) names; Identity
// (the default) leaves the data in the clear. Nothing for a method unknown.
std::optional<PdfCipher> FilterCipher(const PdfValue& encrypt, std::string_view entry) {
  const PdfValue* name = encrypt.Find(entry);
  if (name == nullptr || name->IsName("Identity")) return PdfCipher::None;
  const PdfValue* filters = encrypt.Find("CF");
  if (name->kind != PdfValue::Kind::Name || filters == nullptr || filters->kind != PdfValue::Kind::Dictionary) {
    return std::nullopt;
  }
  const PdfValue* filter = filters->Find(name->text);
  if (filter == nullptr || filter->kind != PdfValue::Kind::Dictionary) return std::nullopt;
  const PdfValue* method = filter->Find("CFM");
  if (method == nullptr || method->IsName("None")) return PdfCipher::None;
  if (method->IsName("V2")) return PdfCipher::Rc4;
  // Both AES methods map to one cipher, because the key length separates them: ObjectKey gives at
  // most 16 bytes for revisions 2 to 4 and the 32-byte file key for 5 and 6.
  if (method->IsName("AESV2") || method->IsName("AESV3")) return PdfCipher::Aes;
  return std::nullopt;
}

// Besides reading the fields, this checks the lengths that the key derivation relies on: the later
// first(32), first(48) and subspan calls do not check them again.
std::optional<EncryptFields> ReadFields(const PdfValue& encrypt, const PdfValue& trailer) {
  const PdfValue* handler = encrypt.Find("Filter");
  if (handler == nullptr || !handler->IsName("Standard")) return std::nullopt;
  EncryptFields fields;
  fields.version = encrypt.IntegerAt("V").value_or(0);
  fields.revision = encrypt.IntegerAt("R").value_or(0);
  fields.owner = StringAt(encrypt, "O");
  fields.user = StringAt(encrypt, "U");
  fields.ownerKey = StringAt(encrypt, "OE");
  fields.userKey = StringAt(encrypt, "UE");
  // /P is a signed 32-bit field; its bits are hashed as they stand.
  fields.permissions = static_cast<uint32_t>(encrypt.IntegerAt("P").value_or(0));
  if (const PdfValue* metadata = encrypt.Find("EncryptMetadata");
      metadata != nullptr && metadata->kind == PdfValue::Kind::Boolean) {
    fields.encryptMetadata = metadata->integer != 0;
  }
  if (const PdfValue* id = trailer.Find("ID");
      id != nullptr && id->kind == PdfValue::Kind::Array && !id->items.empty() &&
      id->items[0].kind == PdfValue::Kind::String) {
    fields.firstId = id->items[0].text;
  }
  if (fields.revision < 2 || fields.revision > 6 || fields.version < 1 || fields.version > 5) return std::nullopt;
  if (fields.version >= 4) {
    const std::optional<PdfCipher> streams = FilterCipher(encrypt, "StmF");
    const std::optional<PdfCipher> strings = FilterCipher(encrypt, "StrF");
    if (!streams || !strings) return std::nullopt;
    fields.streams = *streams;
    fields.strings = *strings;
  }
  if (fields.revision >= 5) {
    fields.keyBytes = 32;
    // From revision 5 on, /O and /U each hold a 32-byte hash, an 8-byte validation salt and an
    // 8-byte key salt, 48 bytes in all; /OE and /UE each hold a wrapped 32-byte key.
    if (fields.owner.size() < 48 || fields.user.size() < 48 || fields.ownerKey.size() < 32 ||
        fields.userKey.size() < 32) {
      return std::nullopt;
    }
    return fields;
  }
  const int64_t bits = encrypt.IntegerAt("Length").value_or(fields.version >= 4 ? 128 : 40);
  // /Length counts bits: 128 gives 16 bytes and 40 gives 5. The upper bound of 16 matters because
  // the key is cut from an MD5 digest, which has no more bytes than that.
  fields.keyBytes = fields.revision == 2 ? 5 : static_cast<size_t>(std::clamp<int64_t>(bits / 8, 5, 16));
  if (fields.owner.size() < 32 || fields.user.size() < 32) return std::nullopt;
  return fields;
}

// The result is 32 bytes long whatever the input: a password of 6 bytes gets the first 26 padding
// bytes, an empty one becomes the whole padding, and a longer one is cut.
Bytes Padded(ByteView password) {
  Bytes padded(password.begin(), password.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(password.size(), 32)));
  padded.insert(padded.end(), kPadding.begin(), kPadding.begin() + static_cast<std::ptrdiff_t>(32 - padded.size()));
  return padded;
}

// RC4 with the key XORed with each of rounds in turn (revisions 3 and 4).
std::optional<Bytes> Rc4Rounds(ByteView key, Bytes data, int first, int last) {
  // Both ends are included and the direction follows from them: 0 to 19 and 19 to 0 each make 20
  // passes. Round 0 uses the key unchanged. Since RC4 XORs a keystream, the same passes that
  // encrypt also decrypt.
  const int step = first <= last ? 1 : -1;
  for (int round = first;; round += step) {
    Bytes roundKey(key.begin(), key.end());
    for (uint8_t& byte : roundKey) byte ^= static_cast<uint8_t>(round);
    const std::optional<Bytes> next = Rc4(roundKey, data);
    if (!next) return std::nullopt;
    data = *next;
    if (round == last) return data;
  }
}

// The file key a padded user password gives (revisions 2 to 4).
std::optional<Bytes> KeyOfPaddedPassword(const EncryptFields& fields, ByteView padded) {
  const std::array<uint8_t, 4> permissions = {
      static_cast<uint8_t>(fields.permissions), static_cast<uint8_t>(fields.permissions >> 8),
      static_cast<uint8_t>(fields.permissions >> 16), static_cast<uint8_t>(fields.permissions >> 24)};
  static constexpr std::array<uint8_t, 4> kMetadataInClear = {0xFF, 0xFF, 0xFF, 0xFF};
  const bool metadataInClear = fields.revision >= 4 && !fields.encryptMetadata;
  // The order is fixed by the format: padded password, /O, permissions with the low byte first,
  // file identifier, then four 0xFF bytes if metadata stays in the clear. One differing byte gives
  // another key, and then /U does not match.
  std::optional<Bytes> hash = Md5(Join({padded, View(fields.owner).first(32), permissions, View(fields.firstId),
                                        metadataInClear ? ByteView(kMetadataInClear) : ByteView()}));
  // Revisions 3 and 4 rehash 50 times, feeding back just the first keyBytes bytes of each digest,
  // so the key length affects the key itself and not merely where it is cut.
  for (int round = 0; hash && fields.revision >= 3 && round < 50; ++round) {
    hash = Md5(ByteView(*hash).first(fields.keyBytes));
  }
  if (!hash) return std::nullopt;
  hash->resize(fields.keyBytes);
  return hash;
}

// The key, when the padded password is the user's: its /U must follow from it.
std::optional<Bytes> KeyIfUserPassword(const EncryptFields& fields, ByteView padded) {
  const std::optional<Bytes> key = KeyOfPaddedPassword(fields, padded);
  if (!key) return std::nullopt;
  std::optional<Bytes> expected;
  // Revision 2 encrypts the 32 padding bytes, so all of /U is compared. Later revisions encrypt a
  // 16-byte MD5 digest, and the rest of /U is arbitrary filler that must not be compared.
  size_t compared = 32;
  if (fields.revision == 2) {
    expected = Rc4(*key, kPadding);
  } else {
    const std::optional<Bytes> hash = Md5(Join({kPadding, View(fields.firstId)}));
    if (hash) expected = Rc4Rounds(*key, *hash, 0, 19);
    compared = 16;
  }
  if (!expected || !std::equal(expected->begin(), expected->begin() + static_cast<std::ptrdiff_t>(compared),
                               View(fields.user).begin())) {
    return std::nullopt;
  }
  return key;
}

// The owner password decrypts /O to the padded user password.
std::optional<Bytes> KeyIfOwnerPassword(const EncryptFields& fields, ByteView password) {
  std::optional<Bytes> hash = Md5(Padded(password));
  for (int round = 0; hash && fields.revision >= 3 && round < 50; ++round) hash = Md5(*hash);
  if (!hash) return std::nullopt;
  const ByteView key = ByteView(*hash).first(fields.keyBytes);
  const Bytes owner(fields.owner.begin(), fields.owner.begin() + 32);
  const std::optional<Bytes> user = fields.revision == 2 ? Rc4(key, owner) : Rc4Rounds(key, owner, 19, 0);
  if (!user) return std::nullopt;
  // A wrong owner password also decrypts /O to some 32 bytes, so the result counts only once /U
  // confirms it. It is already padded and goes in as it stands.
  return KeyIfUserPassword(fields, *user);
}

// The hash of a password with a salt (and, for the owner, the /U string) of
// revisions 5 and 6; revision 6 hardens it with rounds of AES and SHA-2.
std::optional<Bytes> PasswordHash(int64_t revision, ByteView password, ByteView salt, ByteView userData) {
  std::optional<Bytes> hash = Sha2(ShaBits::k256, Join({password, salt, userData}));
  if (revision == 5 || !hash) return hash;
  for (int round = 0;; ++round) {
    const Bytes once = Join({password, *hash, userData});
    Bytes repeated;
    repeated.reserve(once.size() * 64);
    for (int copy = 0; copy < 64; ++copy) repeated.insert(repeated.end(), once.begin(), once.end());
    // The input needs no padding: 64 copies of a sequence of any length make a multiple of 64
    // bytes, hence whole 16-byte blocks. The hash has at least 32 bytes in every round, enough for
    // the key and the IV.
    const std::optional<Bytes> encrypted =
        AesCbcEncrypt(ByteView(*hash).first(16), ByteView(*hash).subspan(16, 16), repeated);
    if (!encrypted) return std::nullopt;
    // The first 16 bytes as one big number, modulo 3: 256 is 1 modulo 3.
    const int sum = std::accumulate(encrypted->begin(), encrypted->begin() + 16, 0);
    // The choice also sets the length of the next round's hash: a byte sum of 10 leaves 1 and
    // picks SHA-384, whose 48 bytes all go into the next input.
    hash = Sha2(sum % 3 == 0 ? ShaBits::k256 : sum % 3 == 1 ? ShaBits::k384 : ShaBits::k512, *encrypted);
    if (!hash) return std::nullopt;
    // At least 64 rounds run. At round 63 the last encrypted byte must be at most 32, at round 70
    // at most 39; by round 286 the limit is 255, so the loop ends there at the latest.
    if (round >= 63 && encrypted->back() <= round + 1 - 32) break;
  }
  // The last round may have produced 48 or 64 bytes, of which the first 32 count.
  hash->resize(32);
  return hash;
}

// The file key of revisions 5 and 6: the user's or the owner's password
// unwraps /UE or /OE.
std::optional<Bytes> KeyOfAesPassword(const EncryptFields& fields, ByteView password) {
  password = password.first(std::min(password.size(), kMostAesPasswordBytes));
  const ByteView user = View(fields.user).first(48);
  const ByteView owner = View(fields.owner).first(48);
  static constexpr std::array<uint8_t, 16> kZeroIv{};
  // The validation salt at byte 32 proves the password against the stored hash; the key salt at
  // byte 40 then gives the key that unwraps the file key. Mixing them up would accept the password
  // but yield a wrong file key.
  auto unwrap = [&](ByteView stored, ByteView userData, const std::string& wrapped) -> std::optional<Bytes> {
    const std::optional<Bytes> check = PasswordHash(fields.revision, password, stored.subspan(32, 8), userData);
    if (!check || !std::equal(check->begin(), check->end(), stored.begin())) return std::nullopt;
    const std::optional<Bytes> key = PasswordHash(fields.revision, password, stored.subspan(40, 8), userData);
    if (!key) return std::nullopt;
    // The wrapped key is exactly two blocks without padding, so none is taken off, unlike for the
    // data in Decrypt.
    return AesCbcDecrypt(*key, kZeroIv, View(wrapped).first(32), false);
  };
  if (std::optional<Bytes> key = unwrap(user, {}, fields.userKey)) return key;
  // The owner's hashes cover the 48 bytes of /U as well, while the user's take no extra data.
  return unwrap(owner, user, fields.ownerKey);
}

std::optional<Bytes> KeyOfPassword(const EncryptFields& fields, const std::string& password) {
  if (fields.revision >= 5) return KeyOfAesPassword(fields, View(password));
  // The user check pads the password here, whereas the owner check takes it raw and pads it
  // itself.
  if (std::optional<Bytes> key = KeyIfUserPassword(fields, Padded(View(password)))) return key;
  return KeyIfOwnerPassword(fields, View(password));
}

}  // namespace

bool PdfDecryption::EncryptsStream(const PdfValue& dictionary) const {
  if (streams_ == PdfCipher::None) return false;
  const PdfValue* type = dictionary.Find("Type");
  // Cross-reference streams must be readable before any key is known, so they are stored in the
  // clear.
  if (type != nullptr && (type->IsName("XRef") || (type->IsName("Metadata") && !encryptMetadata_))) return false;
  return !FirstFilterIs(dictionary, "Crypt");
}

std::optional<std::vector<uint8_t>> PdfDecryption::ObjectKey(PdfCipher cipher, int64_t number,
                                                             int64_t generation) const {
  // With AES-256 the file key serves every object, and number and generation play no part.
  if (!keyPerObject_) return fileKey_;
  const std::array<uint8_t, 5> object = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                                         static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(generation),
                                         static_cast<uint8_t>(generation >> 8)};
  static constexpr std::array<uint8_t, 4> kSalt = {'s', 'A', 'l', 'T'};
  std::optional<Bytes> key = Md5(Join({fileKey_, object, cipher == PdfCipher::Aes ? ByteView(kSalt) : ByteView()}));
  // The object key is 5 bytes longer than the file key, up to the 16 of an MD5 digest: a 5-byte
  // file key gives 10 bytes, a 16-byte one stays at 16.
  if (key) key->resize(std::min<size_t>(fileKey_.size() + 5, 16));
  return key;
}

std::optional<std::vector<uint8_t>> PdfDecryption::Decrypt(PdfCipher cipher, int64_t number, int64_t generation,
                                                           ByteView data) const {
  if (cipher == PdfCipher::None) return Bytes(data.begin(), data.end());
  const std::optional<Bytes> key = ObjectKey(cipher, number, generation);
  if (!key) return std::nullopt;
  if (cipher == PdfCipher::Rc4) return Rc4(*key, data);
  // The IV, then whole blocks, the last padded.
  if (data.size() < 32 || data.size() % 16 != 0) return std::nullopt;
  // The first block is the IV and is not part of the output; a failed decryption reaches the
  // caller as nothing.
  return AesCbcDecrypt(*key, data.first(16), data.subspan(16), true);
}

// The view returned points either into stored or into holder, so both must stay alive and
// unchanged while it is used.
std::optional<ByteView> StreamInClear(const PdfSecurity& security, int64_t number, int64_t generation,
                                      const PdfValue& dictionary, ByteView stored, std::vector<uint8_t>& holder) {
  if (security.encryption == PdfEncryption::None) return stored;
  // Without a key this gives nothing for any stream of an encrypted document, even one that
  // EncryptsStream would report as clear.
  if (!security.decryption) return std::nullopt;
  if (!security.decryption->EncryptsStream(dictionary)) return stored;
  std::optional<Bytes> clear = security.decryption->DecryptStream(number, generation, stored);
  if (!clear) return std::nullopt;
  holder = std::move(*clear);
  return ByteView(holder);
}

PdfSecurity ReadSecurity(ByteView file, int64_t lastSection, const std::map<int64_t, XrefEntry>& entries,
                         const PdfPasswords& passwords) {
  PdfSecurity security;
  const std::optional<PdfValue> trailer = TrailerAt(file, lastSection);
  const PdfValue* encryptEntry = trailer ? trailer->Find("Encrypt") : nullptr;
  if (encryptEntry == nullptr || encryptEntry->kind == PdfValue::Kind::Null) return security;
  // Set before anything can fail, so each early return below reports an encrypted document without
  // a key.
  security.encryption = PdfEncryption::NoKey;
  const std::optional<PdfValue> encrypt = DictionaryOf(file, *encryptEntry, entries);
  const std::optional<EncryptFields> fields = encrypt ? ReadFields(*encrypt, *trailer) : std::nullopt;
  if (!fields) return security;
  // Index 0 is the empty password and index i is passwords[i - 1], hence the inclusive bound: two
  // given passwords make three tries. The first that fits ends the loop.
  for (size_t i = 0; i <= passwords.size(); ++i) {
    std::optional<Bytes> key = KeyOfPassword(*fields, i == 0 ? std::string() : passwords[i - 1]);
    if (!key) continue;
    security.encryption = i == 0 ? PdfEncryption::KeyFromEmptyPassword : PdfEncryption::KeyFromGivenPassword;
    // The last argument asks for a key per object, which holds for revisions 2 to 4.
    security.decryption.emplace(std::move(*key), fields->streams, fields->strings, fields->encryptMetadata,
                                fields->revision < 5);
    break;
  }
  return security;
}

}  // namespace quenrift
