#pragma once
// Rendered pictures kept as PNG files in the user's own cache folder. A file is
// written under a temporary name and renamed into place, with a sidecar that
// holds the SHA-1 of the PNG bytes; on loading, a file whose bytes do not match
// its sidecar, or that does not decode, is deleted and the picture is drawn
// again: nothing found in the folder is trusted.

#include <QImage>

#include <filesystem>
#include <optional>
#include <string>

class picture_file_cache {
public:
    // The folder is created owner-only on first use.
    explicit picture_file_cache(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    std::optional<QImage> load(const std::string& name) const;
    bool save(const std::string& name, const QImage& image) const;
    void remove(const std::string& name) const;

private:
    bool ready() const;
    std::filesystem::path folder_;
};

// cache_home()/tavrish/pictures
std::filesystem::path default_picture_cache_folder();
// PNG bytes of an image (8-bit RGBA, non-premultiplied).
std::string encode_png(const QImage& image);
