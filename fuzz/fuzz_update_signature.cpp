// The signature file beside the update list, on arbitrary server answers:
// reading it never fails badly, whatever it reads writes back the same, and
// nothing checks against the program's key unless it was signed with it.
#include "aux/update_signature.h"

#include <sodium.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// A key pair of the fuzzer's own, the same on every run.
struct FuzzKey {
    FuzzKey() {
        if (!updatesig::InitCrypto()) std::abort();
        unsigned char seed[crypto_sign_SEEDBYTES] = {};
        crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed);
    }
    updatesig::PublicKey publicKey{};
    updatesig::SecretKey secretKey{};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzKey key;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The list is the input's first line, the signature file the rest.
    const std::size_t split = std::min(input.find('\n'), input.size());
    const std::string_view list = input.substr(0, split), signatureFile = input.substr(std::min(split + 1, size));

    const auto parsed = updatesig::ParseUpdateSignature(signatureFile);
    if (updatesig::VerifyUpdateList(list, signatureFile, updatesig::BuiltInUpdateKey())) std::abort();
    (void)updatesig::VerifyUpdateList(list, signatureFile, key.publicKey);
    if (!parsed) return 0;
    for (const updatesig::SignedFile& file : parsed->files)
        if (file.address.empty() || file.sha256.size() != 64) std::abort();
    // What was read, signed again, reads back as the same files and checks.
    const std::string again = updatesig::SignUpdateList(list, parsed->files, key.secretKey);
    const auto reread = updatesig::VerifyUpdateList(list, again, key.publicKey);
    if (!reread || reread->files != parsed->files) std::abort();
    return 0;
}
