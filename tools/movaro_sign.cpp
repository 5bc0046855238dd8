// movaro-sign: the maker's tool for signing an update.
//
//   movaro-sign keygen SECRET_KEY_FILE
//       makes a key pair: the secret key goes into a new file (readable by
//       its owner only), the public key is printed as the lines of
//       aux/update_key.cpp.
//   movaro-sign sign SECRET_KEY_FILE LIST [FILE ADDRESS]...
//       writes LIST.sig: the signature over the list and, for each download
//       ADDRESS of the list, the size and SHA-256 of the local FILE that the
//       server gives at that address.
//   movaro-sign verify PUBLIC_KEY_HEX LIST
//       checks LIST.sig as the program does and prints what it vouches for.
#include "aux/update_signature.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using namespace updatesig;

int usage() {
    std::cerr << "usage: movaro-sign keygen SECRET_KEY_FILE\n"
                 "       movaro-sign sign SECRET_KEY_FILE LIST [FILE ADDRESS]...\n"
                 "       movaro-sign verify PUBLIC_KEY_HEX LIST\n";
    return 2;
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// Creates `path` (never over an existing file) and writes `text` into it.
bool writeNewFile(const std::string& path, const std::string& text, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}

int keygen(const std::string& secretPath) {
    PublicKey publicKey{};
    SecretKey secretKey{};
    if (!GenerateKeyPair(publicKey, secretKey)) {
        std::cerr << "movaro-sign: libsodium cannot be used\n";
        return 1;
    }
    if (!writeNewFile(secretPath, ToHex(secretKey.data(), secretKey.size()) + "\n", 0600)) {
        std::cerr << "movaro-sign: cannot create " << secretPath << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    std::cout << "public key " << ToHex(publicKey.data(), publicKey.size()) << "\n";
    std::cout << "// aux/update_key.cpp:\n    return {";
    for (std::size_t i = 0; i < publicKey.size(); ++i) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02x", publicKey[i]);
        std::cout << (i == 0 ? "" : i % 16 == 0 ? ",\n            " : ", ") << byte;
    }
    std::cout << "};\n";
    return 0;
}

// Whether a line of the list is exactly `address`.
bool listNames(const std::string& list, const std::string& address) {
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);)
        if (line == address) return true;
    return false;
}

std::optional<SecretKey> readSecretKey(const std::string& path) {
    std::optional<std::string> text = readFile(path);
    if (!text) return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
    const auto bytes = FromHex(*text, SecretKey().size());
    if (!bytes) return std::nullopt;
    SecretKey key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

int sign(const std::string& secretPath, const std::string& listPath, char** pairs, int pairCount) {
    if (pairCount % 2 != 0) return usage();
    if (!InitCrypto()) return 1;
    const std::optional<SecretKey> key = readSecretKey(secretPath);
    if (!key) {
        std::cerr << "movaro-sign: " << secretPath << " holds no secret key\n";
        return 1;
    }
    const std::optional<std::string> list = readFile(listPath);
    if (!list || list->size() > MaxListSize) {
        std::cerr << "movaro-sign: cannot read " << listPath << " (at most " << MaxListSize << " bytes)\n";
        return 1;
    }
    std::vector<SignedFile> files;
    for (int i = 0; i < pairCount; i += 2) {
        const std::string path = pairs[i], address = pairs[i + 1];
        const std::optional<std::string> data = readFile(path);
        if (!data) {
            std::cerr << "movaro-sign: cannot read " << path << "\n";
            return 1;
        }
        // The program only downloads addresses that the list names.
        if (!listNames(*list, address)) {
            std::cerr << "movaro-sign: the list names no download " << address << "\n";
            return 1;
        }
        files.push_back({address, data->size(), Sha256Hex(*data)});
    }
    const std::string signature = SignUpdateList(*list, files, *key);
    std::string why;
    if (!VerifyUpdateList(*list, signature, PublicKeyOf(*key), &why)) {
        std::cerr << "movaro-sign: the signature does not read back: " << why << "\n";
        return 1;
    }
    const std::string out = listPath + ".sig";
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    if (!(file << signature) || !file.flush()) {
        std::cerr << "movaro-sign: cannot write " << out << "\n";
        return 1;
    }
    std::cout << "signed " << listPath << " with " << files.size() << " download(s) into " << out << "\n";
    return 0;
}

int verify(const std::string& publicHex, const std::string& listPath) {
    const auto bytes = FromHex(publicHex, PublicKey().size());
    const std::optional<std::string> list = readFile(listPath), signature = readFile(listPath + ".sig");
    if (!bytes || !list || !signature) return usage();
    PublicKey key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    std::string why;
    const std::optional<UpdateSignature> checked = VerifyUpdateList(*list, *signature, key, &why);
    if (!checked) {
        std::cerr << "movaro-sign: " << listPath << " does not verify: " << why << "\n";
        return 1;
    }
    for (const SignedFile& file : checked->files)
        std::cout << file.size << " " << file.sha256 << " " << file.address << "\n";
    std::cout << "good signature\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1];
    if (command == "keygen" && argc == 3) return keygen(argv[2]);
    if (command == "sign" && argc >= 4) return sign(argv[2], argv[3], argv + 4, argc - 4);
    if (command == "verify" && argc == 4) return verify(argv[2], argv[3]);
    return usage();
}
