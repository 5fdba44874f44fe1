/*
 * Keeps rendered pictures on disk as pairs, the PNG and its hash beside it. save() encodes the
 * image, hashes the bytes and writes both files; load() reads both, compares the hash and only
 * then decodes. The object holds nothing but the folder path, so the state is on disk, and other
 * processes may change it between two calls.
 */
#include "configurator/ui/picture_cache.h"

#include "configurator/ui/sha1_digest.h"
#include "platform/system/folders.h"

#include <cstdlib>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// From libstb's stb_image_write (the header declares it only in its
// implementation part); the buffer is released with free().
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x, int y,
                                                int n, int* out_len);

namespace {

// Letters, digits, underscore and hyphen only. Without dots and slashes a name stays inside the
// folder and cannot equal a .sha1 sidecar or a .tmp- file.
bool name_is_plain(const std::string& name)
{
    if (name.empty() || name.size() > 200) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

std::optional<std::string> read_regular_file(const fs::path& path, std::size_t limit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Checked on the open descriptor and not on the path, so the file examined is the one read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        static_cast<std::size_t>(st.st_size) > limit) {
        ::close(fd);
        return std::nullopt;
    }
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < data.size()) {
        const auto n = ::read(fd, data.data() + got, data.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A read error or a file that shrank meanwhile ends the loop early and shows up here as a
    // short count.
    if (got != data.size()) return std::nullopt;
    return data;
}

bool write_atomically(const fs::path& folder, const fs::path& target, std::string_view bytes)
{
    static std::atomic<unsigned> counter{0};
    // Lies in the target's folder because rename() replaces a file in one step only within a file
    // system. The process id and the counter keep writers apart.
    const auto tmp = folder / (".tmp-" + std::to_string(::getpid()) + "-" +
                               std::to_string(counter.fetch_add(1)));
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t put = 0;
    while (put < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + put, bytes.size() - put);
        if (n <= 0) break;
        put += static_cast<std::size_t>(n);
    }
    const bool ok = put == bytes.size() && ::close(fd) == 0;
    if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

constexpr std::size_t max_cached_file = 256u << 20;

}  // namespace

fs::path default_picture_cache_folder() { return platform::cache_home() / "tavrish" / "pictures"; }

std::string encode_png(const QImage& image)
{
    // 8-bit RGBA, not premultiplied, rows packed.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) return {};
    int length = 0;
    unsigned char* png = stbi_write_png_to_mem(rgba.constBits(), static_cast<int>(rgba.bytesPerLine()),
                                               rgba.width(), rgba.height(), 4, &length);
    if (!png) return {};
    std::string bytes(reinterpret_cast<const char*>(png), static_cast<std::size_t>(length));
    std::free(png);
    return bytes;
}

picture_file_cache::picture_file_cache(fs::path folder) : folder_(std::move(folder)) {}

bool picture_file_cache::ready() const { return platform::ensure_private_folder(folder_); }

std::optional<QImage> picture_file_cache::load(const std::string& name) const
{
    if (!name_is_plain(name) || !ready()) return std::nullopt;
    const auto png = read_regular_file(folder_ / name, max_cached_file);
    // A SHA-1 in hex has 40 digits, so 64 bytes are ample.
    const auto sidecar = read_regular_file(folder_ / (name + ".sha1"), 64);
    // Both absent or unreadable is an ordinary miss; a single file or a wrong hash falls through
    // to remove(), which clears the pair.
    if (!png && !sidecar) return std::nullopt;
    if (png && sidecar) {
        const sha1_digest digest(png->data(), png->size());
        if (*sidecar == digest.to_hex()) {
            QImage image;
            if (image.loadFromData(reinterpret_cast<const uchar*>(png->data()),
                                   static_cast<int>(png->size()), "PNG"))
                return image.convertToFormat(QImage::Format_ARGB32);
        }
    }
    remove(name);  // damaged, torn or planted: draw it again
    return std::nullopt;
}

bool picture_file_cache::save(const std::string& name, const QImage& image) const
{
    if (!name_is_plain(name) || image.isNull() || !ready()) return false;
    const auto png = encode_png(image);
    if (png.empty()) return false;
    const sha1_digest digest(png.data(), png.size());
    // The picture goes first, its sidecar second. A load that falls between the two finds a hash
    // that does not match, drops the pair and reports a miss.
    return write_atomically(folder_, folder_ / name, png) &&
           write_atomically(folder_, folder_ / (name + ".sha1"), digest.to_hex());
}

void picture_file_cache::remove(const std::string& name) const
{
    // Unlinking goes by name, so the name is tested here as well and not left to the callers.
    if (!name_is_plain(name)) return;
    ::unlink((folder_ / name).c_str());
    ::unlink((folder_ / (name + ".sha1")).c_str());
}
