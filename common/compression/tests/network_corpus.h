/*
 * Builds pseudo-random but repeatable byte images for measuring compression. A file starts with a
 * title and a version word, then whole network records follow until the target size is reached.
 * Each record holds its groups, its devices and at the end a text listing of the same devices, so
 * names and numbers recur in a second form at a distance. The generator state and the output
 * buffer are shared by all the helpers, so the order of the calls to next() decides the content.
 */
#pragma once

// A generator of data shaped like serialized installations: length-prefixed
// UTF-16 names, little-endian words, per-device parameter images with
// validity bits, memory-bank images and a text export of the same devices.

#include <cstdint>
#include <string>
#include <vector>

namespace compression::test {

class network_corpus {
public:
    // The lowest bit is forced on because an xorshift generator that starts at 0 yields 0 for
    // ever.
    explicit network_corpus(std::uint32_t seed = 7) : x_(seed * 2654435761u | 1) {}

    // Only the buffer is cleared, not the generator, so a second call gives different data. The
    // last record is not cut: the result has at least target bytes and usually some more.
    std::vector<std::uint8_t> make(std::size_t target)
    {
        out_.clear();
        wide("DALI Network Configuration File");
        word(112);
        int network = 0;
        while (out_.size() < target) network_record(network++);
        return out_;
    }

private:
    std::uint32_t next()
    {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 17;
        x_ ^= x_ << 5;
        return x_;
    }
    void word(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) out_.push_back(std::uint8_t(v >> (8 * i)));
    }
    void wide(const std::string& s)
    {
        // The length counts characters, not bytes, and has a single byte, so names must stay
        // within 255 characters.
        out_.insert(out_.end(), {0xFF, 0xFE, 0xFF, std::uint8_t(s.size())});
        for (char c : s) out_.insert(out_.end(), {std::uint8_t(c), 0});
    }
    void text(const std::string& s) { out_.insert(out_.end(), s.begin(), s.end()); }

    void network_record(int network)
    {
        static const char* const kinds[] = {"Leuchte", "Downlight", "Sensor", "Taster", "Notlicht", "Strahler"};
        static const char* const rooms[] = {"Flur", "Buero", "Lager", "Halle", "Treppe", "Kueche", "Foyer"};
        word(98765);
        word(3);
        wide("Netz " + std::to_string(network + 1));
        for (int g = 0; g < 16; ++g) {
            wide("Gruppe " + std::to_string(g));
            word(g);
        }
        // Gives 20 to 63 devices.
        const int devices = 20 + int(next() % 44);
        std::string export_text;
        for (int d = 0; d < devices; ++d) {
            const char* kind = kinds[next() % 6];
            const std::string name = std::string(kind) + " " + rooms[next() % 7] + " " + std::to_string(d + 1);
            word(0x1379);
            word(18);
            wide(name);
            out_.push_back(std::uint8_t(d));          // short address
            word(1u << (next() % 16));                // groups
            // Just 64 different values, so devices often share one, and the cells and bank bytes
            // derived from it repeat too.
            const std::uint32_t gtin = 0x40000 + next() % 64;
            word(gtin);
            word(0x00010000 + next() % 4);            // firmware version
            // Scene levels: mostly unset (255), some levels.
            for (int s = 0; s < 16; ++s) out_.push_back(next() % 4 ? 255 : std::uint8_t(next() % 255));
            // Parameter image: validity bits then the present cells.
            const int cells = 32;
            // The mask forces 16 of the 32 bits on, so 16 to 32 cells follow. A reader needs the
            // word to tell which ones.
            std::uint32_t valid = next() | 0xF0F0F0F0u;
            word(valid);
            for (int c = 0; c < cells; ++c)
                if (valid >> c & 1) out_.push_back(std::uint8_t(c < 8 ? 254 - c : (gtin + c) & 0xFF));
            // Memory bank 0 image.
            for (int b = 0; b < 27; ++b) out_.push_back(std::uint8_t(b < 3 ? 0x1A : (gtin >> (b % 3 * 8)) + b));
            export_text += std::to_string(network + 1) + ";" + std::to_string(d) + ";\"" + name + "\";" +
                           std::to_string(gtin) + ";" + std::to_string(next() % 100) + "%\n";
        }
        // The listing can be written only now, since its length goes before it.
        word(std::uint32_t(export_text.size()));
        text(export_text);
    }

    std::uint32_t x_;
    std::vector<std::uint8_t> out_;
};

}  // namespace compression::test
