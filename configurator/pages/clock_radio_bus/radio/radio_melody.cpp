/*
 * Previews a door-bell melody: the index becomes a resource number, its bytes are fetched and
 * decoded to samples, and these go to the audio slot. play_melody stops at the first step that
 * fails and returns a result of its own for each. Both slots live in one shared object, so they
 * must be filled before a preview can play.
 */
#include "configurator/pages/clock_radio_bus/radio/radio_melody.h"

#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/logging/logger.h"

// libstb's Vorbis decoder (its header carries the implementation, the
// library the compiled functions).
extern "C" int stb_vorbis_decode_memory(const unsigned char* mem, int len, int* channels, int* sample_rate,
                                        short** output);

int melody_resource(int index) { return index >= 0 && index < melody_count ? first_melody_resource + index : -1; }

std::string melody_name(int index)
{
    return index >= 0 && index < melody_count ? "bell" + std::to_string(index + 1) + ".ogg" : std::string{};
}

std::optional<melody_sound> decode_melody(std::span<const uint8_t> ogg, double max_seconds)
{
    if (ogg.empty() || ogg.size() > size_t(std::numeric_limits<int>::max())) return std::nullopt;
    int channels = 0, rate = 0;
    short* raw = nullptr;
    const int frames = stb_vorbis_decode_memory(ogg.data(), static_cast<int>(ogg.size()), &channels, &rate, &raw);
    // Takes ownership before the checks, so the decoder's malloc buffer is freed on every return
    // below.
    const std::unique_ptr<short, decltype(&std::free)> owned(raw, &std::free);
    if (frames <= 0 || !raw || channels <= 0 || rate <= 0) return std::nullopt;
    // Frames count once per channel set: 2,646,000 frames at 44,100 Hz are 60 seconds in mono and
    // stereo alike, and just pass the default limit.
    if (double(frames) / rate > max_seconds) return std::nullopt;
    melody_sound sound;
    sound.channels = channels;
    sound.sample_rate = rate;
    sound.samples.assign(raw, raw + size_t(frames) * size_t(channels));
    return sound;
}

melody_services& melody_hooks()
{
    static melody_services services;
    return services;
}

melody_preview play_melody(int index)
{
    const int resource = melody_resource(index);
    if (resource < 0) return melody_preview::no_such_melody;
    const melody_services& hooks = melody_hooks();
    // An unfilled slot gives the same result as a resource without data.
    const std::optional<std::vector<uint8_t>> data = hooks.sound_data ? hooks.sound_data(resource) : std::nullopt;
    if (!data) {
        logging::warning("melody {}: the program holds no sound data", melody_name(index));
        return melody_preview::no_data;
    }
    const std::optional<melody_sound> sound = decode_melody(*data);
    if (!sound) {
        logging::warning("melody {}: the sound data is not an Ogg Vorbis stream", melody_name(index));
        return melody_preview::not_decoded;
    }
    // Checked after decoding, so unusable data is reported even where no output exists.
    if (!hooks.play) {
        logging::warning("melody {}: no audio output", melody_name(index));
        return melody_preview::no_output;
    }
    hooks.play(*sound);
    return melody_preview::played;
}
