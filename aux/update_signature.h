// The signature file that the maker publishes beside the update list
// ("up.txt.sig" beside "up.txt"): an Ed25519 signature over the list's exact
// bytes and, for each download address, the file's size and SHA-256. No Qt:
// the signing tool and the fuzz target use it as the update check does.
//
// The file is text with lines ending in a line feed:
//
//     Movaro update signature 1
//     list <size of the list in bytes>
//     file <size> <SHA-256, 64 lowercase hex digits> <download address>
//     ...
//     signature <Ed25519 signature, 128 lowercase hex digits>
//
// The signature covers the list's bytes followed by every byte of the file
// before the "signature" line. Nothing is trusted before it checks.
#pragma once

#include <sodium/crypto_hash_sha256.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updatesig {

using PublicKey = std::array<unsigned char, 32>;
using SecretKey = std::array<unsigned char, 64>;

inline constexpr std::string_view Header = "Movaro update signature 1";
// The list and its signature file are small; larger answers are refused.
inline constexpr std::size_t MaxListSize = 64 * 1024;
inline constexpr std::size_t MaxSignatureFileSize = 64 * 1024;

// One download the signature vouches for.
struct SignedFile {
    std::string address;
    std::uint64_t size = 0;
    std::string sha256; // 64 lowercase hex digits
    bool operator==(const SignedFile&) const = default;
};

// What a signature file says, once read.
struct UpdateSignature {
    std::uint64_t listSize = 0;
    std::vector<SignedFile> files;
    // The bytes before the "signature" line and the signature itself.
    std::string body;
    std::array<unsigned char, 64> signature{};

    const SignedFile* find(std::string_view address) const;
};

// The key the program's updates are signed with (update_key.cpp).
PublicKey BuiltInUpdateKey();

// Readies libsodium; false when the library cannot be used.
bool InitCrypto();

// Lowercase hex and back; nothing when the text is not exactly `size` bytes.
std::string ToHex(const unsigned char* data, std::size_t size);
std::optional<std::vector<unsigned char>> FromHex(std::string_view hex, std::size_t size);

// A fresh key pair for the maker (the signing tool's "keygen").
bool GenerateKeyPair(PublicKey& publicKey, SecretKey& secretKey);
PublicKey PublicKeyOf(const SecretKey& secretKey);

// SHA-256 over bytes that arrive in pieces.
class Sha256 {
public:
    Sha256();
    void add(const void* data, std::size_t size);
    // The digest in lowercase hex; the object is spent afterwards.
    std::string finishHex();

private:
    crypto_hash_sha256_state state_;
};
std::string Sha256Hex(std::string_view data);

// Writes the signature file for a list and its downloads.
std::string SignUpdateList(std::string_view list, const std::vector<SignedFile>& files, const SecretKey& key);

// Reads a signature file without checking the signature: nothing, with the
// reason in `why`, unless every line is in its place and well formed.
std::optional<UpdateSignature> ParseUpdateSignature(std::string_view signatureFile, std::string* why = nullptr);

// Reads a signature file and checks it against the list and the key:
// nothing, with the reason in `why`, unless the signature is good and the
// list has the signed size.
std::optional<UpdateSignature> VerifyUpdateList(std::string_view list, std::string_view signatureFile,
                                                const PublicKey& key, std::string* why = nullptr);

} // namespace updatesig
