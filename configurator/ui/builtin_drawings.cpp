/*
 * Finds a drawing by number in a block of packed data linked into the program, unpacks it, parses
 * its XML and renders it. The digest of the packed bytes serves as the picture key, so a cached
 * picture can be found before anything is unpacked. The slice table and the digests are built on
 * first use and kept for later calls.
 */
#include "configurator/ui/builtin_drawings.h"

#include "common/compression/container.h"

#include <limits>
#include <map>
#include <mutex>
#include <vector>

extern const std::uint8_t builtin_drawing_block[];
extern const std::size_t builtin_drawing_block_size;
extern const std::int32_t builtin_drawing_slices[][3];
extern const std::size_t builtin_drawing_slice_count;

const packed_slice_table& builtin_drawing_table()
{
    static const packed_slice_table table =
        make_packed_slice_table({builtin_drawing_slices, builtin_drawing_slice_count});
    return table;
}

std::span<const std::uint8_t> builtin_drawing_data() { return {builtin_drawing_block, builtin_drawing_block_size}; }

std::size_t builtin_drawing_total() { return builtin_drawing_table().size(); }

std::span<const std::uint8_t> builtin_drawing_entry(std::uint32_t number)
{
    // Slices are looked up by a signed 32-bit number, so a value above 2147483647 would turn
    // negative in the cast below; it gets an empty slice instead.
    if (number > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return {};
    return find_packed_slice(builtin_drawing_table(), builtin_drawing_data(), static_cast<std::int32_t>(number));
}

std::optional<xml_drawing> read_packed_drawing(std::span<const std::uint8_t> entry)
{
    if (entry.empty()) return std::nullopt;
    std::vector<std::uint8_t> xml;
    try {
        xml = compression::unpack_length_prefixed(compression::codec::brotli, entry, 64u << 20);
    } catch (...) {
        return xml_drawing{};
    }
    try {
        return parse_drawing_document(
            std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<xml_drawing> load_builtin_drawing(std::uint32_t number)
{
    return read_packed_drawing(builtin_drawing_entry(number));
}

sha1_digest get_builtin_drawing_digest(std::uint32_t number)
{
    // Pages on worker threads ask for keys too, so the cache has a lock.
    static std::mutex lock;
    static std::map<std::uint32_t, sha1_digest> digests;
    const auto entry = builtin_drawing_entry(number);
    if (entry.empty()) return {};
    std::lock_guard guard(lock);
    // fresh is true only for the first request of a number, so the bytes are hashed once, still
    // under the lock.
    auto [it, fresh] = digests.try_emplace(number);
    if (fresh) it->second = sha1_digest(entry.data(), entry.size());
    return it->second;
}

shared_picture& get_builtin_drawing_picture(shared_picture& out, std::uint32_t number, bool key_only)
{
    out.clear();
    const sha1_digest key = get_builtin_drawing_digest(number);
    if (!key.present()) return out;
    if (key_only) {
        out.key = key;
        return out;
    }
    if (find_cached_drawing_png(out, number, key).has_image()) return out;
    const auto drawing = load_builtin_drawing(number);
    if (!drawing) return out;
    drawing->render(out);
    if (!out.has_image()) {
        out.clear();
        return out;
    }
    // The picture must carry the digest of the packed slice, whatever render left in out, because
    // the cache lookup above searches by that digest.
    out.key = key;
    save_drawing_png(number, out);
    return out;
}
