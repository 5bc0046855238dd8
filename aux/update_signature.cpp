/*
 * Writes, parses and verifies the signature file of an update list, using libsodium's Ed25519
 * signatures and SHA-256. The file is a text body (header, list size, one line for each download)
 * followed by a signature line, and the signature covers the list's bytes followed by that body.
 * VerifyUpdateList parses first, then checks the signature, then the list's size, and gives a
 * result only when all three succeed. SignUpdateList produces the same layout, so a change to the
 * format has to be made on both sides.
 */
#include "aux/update_signature.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>

namespace updatesig {

namespace {

// The trailing space is part of each word, so "listing 5" is not taken for a list line.
constexpr std::string_view ListWord = "list ";
constexpr std::string_view FileWord = "file ";
constexpr std::string_view SignatureWord = "signature ";
constexpr std::size_t HashHexSize = 64;

// Returns false in every case, so a caller can set the reason and leave in one statement; why may
// be null.
bool fail(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
}

std::nullopt_t refuse(std::string* why, const char* reason) {
    fail(why, reason);
    return std::nullopt;
}

// A count in plain decimal digits, as the tool writes it.
std::optional<std::uint64_t> readCount(std::string_view text) {
    // At most 19 digits always fit into 64 unsigned bits, so the value cannot overflow. Leading
    // zeros are refused, which leaves each number one spelling: "0" and "70" pass, "070" does not.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits followed by anything else, as in "12x", stop the parse early and are refused here.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool isLowerHex(std::string_view text, std::size_t size) {
    return text.size() == size && std::all_of(text.begin(), text.end(),
                                              [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// An address is one word of visible ASCII.
bool isAddress(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// "file <size> <hash> <address>"
std::optional<SignedFile> readFileLine(std::string_view line) {
    if (!line.starts_with(FileWord)) return std::nullopt;
    line.remove_prefix(FileWord.size());
    const std::size_t sizeEnd = line.find(' ');
    if (sizeEnd == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint64_t> size = readCount(line.substr(0, sizeEnd));
    line.remove_prefix(sizeEnd + 1);
    // The length test comes first because it makes reading index 64, the space after the hash,
    // valid.
    if (!size || line.size() < HashHexSize + 1 || line[HashHexSize] != ' ') return std::nullopt;
    const std::string_view hash = line.substr(0, HashHexSize), address = line.substr(HashHexSize + 1);
    if (!isLowerHex(hash, HashHexSize) || !isAddress(address)) return std::nullopt;
    return SignedFile{std::string(address), *size, std::string(hash)};
}

// Fills listSize and files as it reads, so after a false return the result is only partly filled
// and must be dropped.
bool readBody(std::string_view body, UpdateSignature& result, std::string* why) {
    std::vector<std::string_view> lines;
    while (!body.empty()) {
        // A last line without a line feed runs to the end of the body. An empty line is kept, and
        // among the file lines it makes the body fail.
        const std::size_t end = std::min(body.find('\n'), body.size());
        lines.push_back(body.substr(0, end));
        body.remove_prefix(std::min(end + 1, body.size()));
    }
    if (lines.empty() || lines[0] != Header) return fail(why, "the first line is not the signature file's header");
    if (lines.size() < 2 || !lines[1].starts_with(ListWord)) return fail(why, "no list line");
    const std::optional<std::uint64_t> listSize = readCount(lines[1].substr(ListWord.size()));
    if (!listSize) return fail(why, "the list line gives no size");
    result.listSize = *listSize;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::optional<SignedFile> file = readFileLine(lines[i]);
        if (!file) return fail(why, "a file line is not \"file <size> <sha256> <address>\"");
        // Keeps addresses unique, so find() can never have two sizes or hashes to choose from.
        if (result.find(file->address)) return fail(why, "an address is signed twice");
        result.files.push_back(std::move(*file));
    }
    return true;
}

// Signing and verifying both build their message here and must agree byte for byte. Nothing marks
// where the list ends and the body begins; the size on the list line settles that.
std::string signedMessage(std::string_view list, std::string_view body) {
    std::string message;
    message.reserve(list.size() + body.size());
    message.append(list);
    message.append(body);
    return message;
}

} // namespace

// The pointer leads into files and is good only while that vector is unchanged; null means the
// address is not signed. Addresses are compared exactly, case included.
const SignedFile* UpdateSignature::find(std::string_view address) const {
    for (const SignedFile& file : files)
        if (file.address == address) return &file;
    return nullptr;
}

// sodium_init returns 1 when the library is already initialised, so repeated calls also succeed.
bool InitCrypto() { return sodium_init() >= 0; }

std::string ToHex(const unsigned char* data, std::size_t size) {
    // sodium_bin2hex writes a terminating zero as well: 32 bytes need 65 characters, and pop_back
    // leaves the 64 digits.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.pop_back();
    return hex;
}

std::optional<std::vector<unsigned char>> FromHex(std::string_view hex, std::size_t size) {
    if (hex.size() != size * 2) return std::nullopt;
    std::vector<unsigned char> bytes(size);
    std::size_t length = 0;
    const char* end = nullptr;
    // No characters are set to be skipped, so separators make this fail. Uppercase digits are
    // accepted here; a caller that needs lowercase has to test for it.
    if (sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &length, &end) != 0 ||
        length != size || end != hex.data() + hex.size())
        return std::nullopt;
    return bytes;
}

bool GenerateKeyPair(PublicKey& publicKey, SecretKey& secretKey) {
    return InitCrypto() && crypto_sign_keypair(publicKey.data(), secretKey.data()) == 0;
}

PublicKey PublicKeyOf(const SecretKey& secretKey) {
    PublicKey key{};
    // A libsodium Ed25519 secret key carries its public key, which is copied out here.
    crypto_sign_ed25519_sk_to_pk(key.data(), secretKey.data());
    return key;
}

Sha256::Sha256() { crypto_hash_sha256_init(&state_); }

void Sha256::add(const void* data, std::size_t size) {
    crypto_hash_sha256_update(&state_, static_cast<const unsigned char*>(data), size);
}

// Ends the hash: nothing may be added afterwards, and a second call would not give the same
// digest.
std::string Sha256::finishHex() {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state_, digest);
    return ToHex(digest, sizeof digest);
}

std::string Sha256Hex(std::string_view data) {
    Sha256 hash;
    hash.add(data.data(), data.size());
    return hash.finishHex();
}

// Checks nothing about the files: an address with a space, an uppercase hash or a repeated address
// gives a signature file that ParseUpdateSignature refuses.
std::string SignUpdateList(std::string_view list, const std::vector<SignedFile>& files, const SecretKey& key) {
    std::string body = std::string(Header) + "\n" + std::string(ListWord) + std::to_string(list.size()) + "\n";
    for (const SignedFile& file : files)
        body += std::string(FileWord) + std::to_string(file.size) + " " + file.sha256 + " " + file.address + "\n";
    const std::string message = signedMessage(list, body);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         key.data());
    return body + std::string(SignatureWord) + ToHex(signature, sizeof signature) + "\n";
}

// Checks the form only; a result from here says nothing about who signed it until VerifyUpdateList
// has tested the signature.
std::optional<UpdateSignature> ParseUpdateSignature(std::string_view signatureFile, std::string* why) {
    if (signatureFile.size() > MaxSignatureFileSize) return refuse(why, "the signature file is too large");
    std::string_view text = signatureFile;
    // Only one final line feed is allowed for; a second would leave an empty last line, which is
    // refused as not being the signature.
    if (text.ends_with('\n')) text.remove_suffix(1);
    const std::size_t lineStart = text.rfind('\n');
    if (lineStart == std::string_view::npos) return refuse(why, "no signature line");
    const std::string_view line = text.substr(lineStart + 1);
    if (!line.starts_with(SignatureWord)) return refuse(why, "the last line is not the signature");
    const std::optional<std::vector<unsigned char>> signature =
        FromHex(line.substr(SignatureWord.size()), crypto_sign_BYTES);
    if (!signature || !isLowerHex(line.substr(SignatureWord.size()), crypto_sign_BYTES * 2))
        return refuse(why, "the signature is not 128 hex digits");

    UpdateSignature result;
    // Keeps the line feed before the signature line, because the signed bytes include it.
    result.body = std::string(text.substr(0, lineStart + 1));
    std::copy(signature->begin(), signature->end(), result.signature.begin());
    if (!readBody(result.body, result, why)) return std::nullopt;
    return result;
}

std::optional<UpdateSignature> VerifyUpdateList(std::string_view list, std::string_view signatureFile,
                                                const PublicKey& key, std::string* why) {
    if (!InitCrypto()) return refuse(why, "libsodium cannot be used");
    std::optional<UpdateSignature> result = ParseUpdateSignature(signatureFile, why);
    if (!result) return std::nullopt;
    const std::string message = signedMessage(list, result->body);
    if (crypto_sign_verify_detached(result->signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                    message.size(), key.data()) != 0)
        return refuse(why, "the signature does not match the list and the key");
    // Fails when the signed bytes were divided between list and body at another place than the
    // signer's.
    if (result->listSize != list.size()) return refuse(why, "the list is not of the signed size");
    return result;
}

} // namespace updatesig
