/*
 * Looks up pictures by number in a block of packed SVG data built into the program and turns them
 * into images. load_embedded_picture finds the stored bytes, uses their digest as the key, and
 * tries the registry's file cache before unpacking and rendering. write_embedded_svg_as_png
 * renders in the same way but writes the result to a file of the caller's choice.
 */
#include "configurator/ui/embedded_pictures.h"

#include "common/compression/container.h"
#include "configurator/ui/picture_cache.h"
#include "configurator/ui/picture_registry.h"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

extern const std::uint8_t embedded_picture_block[];
extern const std::size_t embedded_picture_block_size;
extern const std::int32_t embedded_picture_slices[][3];
extern const std::size_t embedded_picture_slice_count;

const packed_slice_table& embedded_picture_table()
{
    // Built on the first call and shared afterwards; C++ makes this initialisation happen once
    // even when threads race to it.
    static const packed_slice_table table =
        make_packed_slice_table({embedded_picture_slices, embedded_picture_slice_count});
    return table;
}

std::span<const std::uint8_t> embedded_picture_data() { return {embedded_picture_block, embedded_picture_block_size}; }

std::size_t embedded_picture_total() { return embedded_picture_table().size(); }

std::span<const std::uint8_t> embedded_picture_entry(int number)
{
    return find_packed_slice(embedded_picture_table(), embedded_picture_data(), number);
}

QImage render_embedded_svg(std::span<const std::uint8_t> stored)
{
    std::vector<std::uint8_t> svg;
    try {
        svg = compression::unpack_length_prefixed(compression::codec::mcm, stored, 16u << 20);
    } catch (...) {
        // Unpacking errors end here, so callers see bad data as a null image, the same as an
        // invalid SVG.
        return {};
    }
    QSvgRenderer renderer(QByteArray(reinterpret_cast<const char*>(svg.data()), static_cast<qsizetype>(svg.size())));
    if (!renderer.isValid()) return {};
    const QSize size = renderer.defaultSize();
    QImage image = make_argb_bitmap(size.width(), size.height(), 0);
    if (image.isNull()) return {};
    QPainter p(&image);
    renderer.render(&p);
    p.end();
    return image;
}

bool write_embedded_svg_as_png(std::span<const std::uint8_t> stored, const std::filesystem::path& file)
{
    const QImage image = render_embedded_svg(stored);
    if (image.isNull()) return false;
    const std::string png = encode_png(image);
    if (png.empty()) return false;
    static std::atomic<unsigned> serial{0};
    // The temporary file sits in the target's directory so that rename stays on one file system
    // and replaces the target in a single step. The process id and serial keep concurrent writers
    // apart.
    const auto tmp = file.parent_path() / (".tmp-svg-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A short write counts as a failure and is not continued; the temporary file is then removed.
    const bool written = ::write(fd, png.data(), png.size()) == static_cast<ssize_t>(png.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(tmp.c_str(), file.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

shared_picture& load_embedded_picture(shared_picture& out, int number, bool key_only)
{
    out.clear();
    const auto stored = embedded_picture_entry(number);
    if (stored.empty()) return out;
    // The digest covers the packed bytes, so key_only can answer without unpacking or rendering.
    const sha1_digest key(stored.data(), stored.size());
    if (key_only) {
        out.key = key;
        return out;
    }
    const std::string name = key.to_hex();
    if (g_picture_registry) {
        if (auto image = g_picture_registry->file_cache().load(name)) {
            out.image = share_image(std::move(*image));
            out.key = key;
            return out;
        }
    }
    QImage image = render_embedded_svg(stored);
    // On failure out stays cleared, with neither key nor image.
    if (image.isNull()) return out;
    // Saving has to come before the image is moved into out.
    if (g_picture_registry) g_picture_registry->file_cache().save(name, image);
    out.image = share_image(std::move(image));
    out.key = key;
    return out;
}
