/*
 * Seals a cloud token under a key made from both a per-user key file and the typed password, and
 * keeps the result in the registry. Storing draws a salt and nonce, derives the key through
 * user_key and token_key, encrypts with gcm and only then writes the registry. Loading walks the
 * same steps backwards and reports any failure as an absent token. Both directions must agree on
 * the header offsets, the scrypt cost and the user name, or the tag check fails.
 */
#include "access_library/cloud/token_store.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "access_library/cloud/cloud_settings.h"
#include "common/text/text.h"
#include "platform/registry/registry.h"

namespace ostrevan {
namespace {

constexpr uint8_t format_version = 1;
constexpr size_t salt_bytes = 16;
constexpr size_t nonce_bytes = 12;
constexpr size_t tag_bytes = 16;
// 1 + 16 + 12 + 16 = 45, so the encrypted token starts at offset 45 and a value of 45 bytes or
// fewer holds no token.
constexpr size_t header_bytes = 1 + salt_bytes + nonce_bytes + tag_bytes;
constexpr size_t key_bytes = 32;
constexpr const char* key_file_name = "cloud-token.key";
constexpr const wchar_t* value_name = L"cred_data";

// Interactive-login cost: about 16 MiB and some tens of milliseconds.
constexpr uint64_t scrypt_n = 1u << 14;
// Scrypt needs about 128 * N * r bytes: 128 * 16384 * 8 is 16 MiB, below the 64 MiB ceiling
// token_key passes. The costs are not part of the stored header, so changing one makes existing
// values unreadable.
constexpr uint64_t scrypt_r = 8;
constexpr uint64_t scrypt_p = 1;

using key_type = std::array<uint8_t, key_bytes>;

// Clears the key on each way out of a scope, early returns included.
struct wiped_key {
    key_type bytes{};
    ~wiped_key() { wipe(bytes.data(), bytes.size()); }
};

// Relative paths in the environment are passed over, so the result does not depend on the working
// directory. Empty means no home was found, and callers must stop there.
std::string config_home() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return std::string(home) + "/.config";
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_dir != nullptr)
        return std::string(entry->pw_dir) + "/.config";
    return {};
}

// A folder of ours that nobody else can enter; made when missing.
bool private_folder(const std::string& path) {
    // An existing entry is no failure yet; the checks below decide whether it is usable.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    // lstat does not follow links, so a symbolic link in place of the folder is refused.
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
    // 077 covers the group and other bits: mode 0755 leaves 055 and is tightened to 0700, while
    // 0700 leaves 0.
    if ((info.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

// On false the key buffer may be partly filled and must not be used.
bool read_key_file(const std::string& path, key_type& key) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // Checked through the open descriptor, so the answers describe the very file that is read
    // next, even if the path is replaced meanwhile.
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
              (info.st_mode & 077) == 0 && info.st_size == static_cast<off_t>(key.size());
    if (ok) ok = read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    close(fd);
    return ok;
}

// The per-user key; created once. Concurrent first uses agree on one file:
// each writes a private temporary and only the first link() wins.
bool user_key(bool create, key_type& key) {
    const std::string home = config_home();
    if (home.empty()) return false;
    const std::string tavrish = home + "/tavrish";
    const std::string folder = tavrish + "/keys";
    const std::string path = folder + "/" + key_file_name;
    // Loading must not create anything: a new random key could not open a value sealed under
    // another one.
    if (!create) return read_key_file(path, key);
    // The config home is the user's own business; only our folders are made private.
    if (mkdir(home.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (!private_folder(tavrish) || !private_folder(folder)) return false;
    if (read_key_file(path, key)) return true;

    // A key file that is not ours alone is not trusted: replace it.
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) unlink(path.c_str());

    key_type fresh{};
    if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) return false;
    std::array<uint8_t, 8> name_salt{};
    RAND_bytes(name_salt.data(), static_cast<int>(name_salt.size()));
    const std::string temporary = path + ".tmp-" + std::to_string(getpid()) + "-" +
                                  bytes_to_hex(name_salt.data(), name_salt.size());
    // O_EXCL refuses a name that already exists, and mode 0600 satisfies the permission test in
    // read_key_file.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Synced before the link, so the final name is not given to a key whose bytes have yet to
    // reach the disk.
    bool ok = write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) && fsync(fd) == 0;
    close(fd);
    wipe(fresh.data(), fresh.size());
    // Unlike rename, link does not overwrite an existing target. EEXIST counts as success because
    // the key already there is the one read back below.
    if (ok) ok = link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST;
    // Removes just the temporary name; a linked key lives on under its final name.
    unlink(temporary.c_str());
    if (ok) {
        // Syncing the folder makes the new directory entry durable. It is a best effort and does
        // not change the result.
        if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
            fsync(dir);
            close(dir);
        }
    }
    // Returns what is on disk, not the bytes generated above, since another process may have
    // linked its key first.
    return ok && read_key_file(path, key);
}

// Stretches the password with scrypt, then runs HMAC over the result with the file key, so neither
// the password nor the file is enough alone. The 32-byte HMAC output fills the AES-256 key
// exactly.
bool token_key(const key_type& user_key_bytes, const ProtectedWString& password, const uint8_t* salt, key_type& out) {
    const auto plain = password.unprotect();
    if (!plain) return false;
    wiped_bytes utf8(wstring_to_utf8_counted(plain->text()));
    wiped_key stretched;
    if (EVP_PBE_scrypt(utf8.bytes().data(), utf8.bytes().size(), salt, salt_bytes, scrypt_n, scrypt_r, scrypt_p,
                       64ull * 1024 * 1024, stretched.bytes.data(), stretched.bytes.size()) != 1)
        return false;
    unsigned int length = 0;
    return HMAC(EVP_sha256(), user_key_bytes.data(), static_cast<int>(user_key_bytes.size()), stretched.bytes.data(),
                stretched.bytes.size(), out.data(), &length) != nullptr &&
           length == out.size();
}

// Serves both directions: encryption writes the tag, decryption reads it. The output has the same
// length as the input.
bool gcm(bool encrypt, const key_type& key, const uint8_t* nonce, const std::string& additional, const uint8_t* in,
         size_t length, uint8_t* out, uint8_t* tag) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context) return false;
    // The cipher is set without a key first, because the nonce length has to be fixed before the
    // nonce itself is handed over.
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce_bytes), nullptr) != 1 ||
        EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), nonce, encrypt ? 1 : 0) != 1)
        return false;
    int written = 0;
    // A null output marks this input as additional data, which the tag covers but which is not
    // encrypted.
    if (EVP_CipherUpdate(context.get(), nullptr, &written, reinterpret_cast<const uint8_t*>(additional.data()),
                         static_cast<int>(additional.size())) != 1)
        return false;
    if (length > 0 && EVP_CipherUpdate(context.get(), out, &written, in, static_cast<int>(length)) != 1) return false;
    // The expected tag must be in place before the final call, which does the comparison.
    if (!encrypt && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag_bytes), tag) != 1)
        return false;
    int tail = 0;
    // When decrypting, a mismatch shows only here. The plaintext is already in the output by then,
    // so a caller must discard it on false.
    if (EVP_CipherFinal_ex(context.get(), out + written, &tail) != 1) return false;
    if (encrypt && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag_bytes), tag) != 1)
        return false;
    return true;
}

std::wstring user_key_path(const std::wstring& user_name) {
    return std::wstring(cloud_key) + L"\\" + cloud_user_key_name(user_name);
}

}  // namespace

// Hex of the SHA-256 digest: 5 characters of prefix plus 64 digits give 69 for any user name. A
// byte 0x3f adds "3" and then "f".
std::wstring cloud_user_key_name(const std::wstring& user_name) {
    const std::string utf8 = wstring_to_utf8_counted(user_name);
    std::array<uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), digest.data());
    std::wstring name = L"user-";
    static constexpr wchar_t digits[] = L"0123456789abcdef";
    for (uint8_t byte : digest) {
        name.push_back(digits[byte >> 4]);
        name.push_back(digits[byte & 15]);
    }
    return name;
}

std::string cloud_key_folder() {
    const std::string home = config_home();
    return home.empty() ? std::string() : home + "/tavrish/keys";
}

std::optional<std::string> load_stored_cloud_token(const std::wstring& user_name, const ProtectedWString& password) {
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyExW(platform::HKEY_CURRENT_USER, user_key_path(user_name).c_str(), 0,
                                platform::KEY_READ, &key) != platform::ERROR_SUCCESS)
        return std::nullopt;
    std::vector<uint8_t> stored;
    platform::DWORD type = 0;
    platform::DWORD size = 0;
    // The first query asks only for type and size, so a value of the wrong type, too short or of 1
    // MiB and more is dropped before memory is reserved.
    if (platform::RegQueryValueExW(key, value_name, nullptr, &type, nullptr, &size) == platform::ERROR_SUCCESS &&
        type == platform::REG_BINARY && size > header_bytes && size < 1024 * 1024) {
        stored.resize(size);
        // The value may change between the two queries; an error or another size empties the
        // buffer, which the next test rejects.
        if (platform::RegQueryValueExW(key, value_name, nullptr, &type, stored.data(), &size) !=
                platform::ERROR_SUCCESS ||
            size != stored.size())
            stored.clear();
    }
    platform::RegCloseKey(key);
    // The length test comes first: it guards the read of byte 0 and keeps the subtraction for the
    // token size from wrapping.
    if (stored.size() <= header_bytes || stored[0] != format_version) return std::nullopt;

    wiped_key file_key;
    wiped_key aes_key;
    if (!user_key(false, file_key.bytes) || !token_key(file_key.bytes, password, stored.data() + 1, aes_key.bytes))
        return std::nullopt;
    // A stored value of 60 bytes yields a token of 15.
    std::string token(stored.size() - header_bytes, '\0');
    const uint8_t* nonce = stored.data() + 1 + salt_bytes;
    uint8_t* tag = stored.data() + 1 + salt_bytes + nonce_bytes;
    if (!gcm(false, aes_key.bytes, nonce, wstring_to_utf8_counted(user_name), stored.data() + header_bytes,
             token.size(), reinterpret_cast<uint8_t*>(token.data()), tag)) {
        // The buffer may hold decrypted bytes that failed the tag check, so it is cleared before
        // it is released.
        wipe(token.data(), token.size());
        return std::nullopt;
    }
    return token;
}

bool store_cloud_token(const std::wstring& user_name, const ProtectedWString& password, const std::string& token) {
    // An empty token would produce a value of just the header, which loading rejects.
    if (token.empty()) return false;
    wiped_key file_key;
    wiped_key aes_key;
    std::vector<uint8_t> stored(header_bytes + token.size());
    stored[0] = format_version;
    // Salt and nonce lie side by side at bytes 1 to 28, so one call fills both. They are drawn
    // anew for each store, so a key and nonce pair is not reused.
    if (RAND_bytes(stored.data() + 1, static_cast<int>(salt_bytes + nonce_bytes)) != 1) return false;
    if (!user_key(true, file_key.bytes) || !token_key(file_key.bytes, password, stored.data() + 1, aes_key.bytes))
        return false;
    const uint8_t* nonce = stored.data() + 1 + salt_bytes;
    uint8_t* tag = stored.data() + 1 + salt_bytes + nonce_bytes;
    if (!gcm(true, aes_key.bytes, nonce, wstring_to_utf8_counted(user_name),
             reinterpret_cast<const uint8_t*>(token.data()), token.size(), stored.data() + header_bytes, tag))
        return false;

    // The registry is first touched here, so a failure in any step above leaves an earlier stored
    // token as it was.
    platform::HKEY key = nullptr;
    if (platform::RegCreateKeyExW(platform::HKEY_CURRENT_USER, user_key_path(user_name).c_str(), 0, nullptr,
                                  platform::REG_OPTION_NON_VOLATILE, platform::KEY_WRITE, nullptr, &key,
                                  nullptr) != platform::ERROR_SUCCESS)
        return false;
    const bool written = platform::RegSetValueExW(key, value_name, 0, platform::REG_BINARY, stored.data(),
                                                  static_cast<platform::DWORD>(stored.size())) ==
                         platform::ERROR_SUCCESS;
    platform::RegCloseKey(key);
    return written;
}

}  // namespace ostrevan
