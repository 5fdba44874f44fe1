#pragma once
// The door-bell melodies the scene editor plays on the PC: melody n (0..3)
// is the program's sound resource 892 + n, Ogg Vorbis data decoded in memory
// (never through a file in a shared folder that someone else could have
// put there). The program's sound resources and its audio output are slots:
// unfilled, the preview tells that it cannot play and nothing else happens.
// The sound resources are product data this build does not hold; without
// them an audio output would have nothing to play, so it stays unfilled too.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Decoded sound: interleaved 16-bit samples.
struct melody_sound {
    int channels = 0;
    int sample_rate = 0;
    std::vector<int16_t> samples;
    double seconds() const
    {
        return channels > 0 && sample_rate > 0 ? double(samples.size()) / channels / sample_rate : 0.0;
    }
};

inline constexpr int first_melody_resource = 892;
inline constexpr int melody_count = 4;
// The resource of melody index (0..3); -1 for another index.
int melody_resource(int index);
// "bell1.ogg" .. "bell4.ogg"; empty for another index.
std::string melody_name(int index);

// The Ogg Vorbis data decoded; empty when it is not a Vorbis stream or plays
// longer than max_seconds (a door bell is short; nothing larger is held).
std::optional<melody_sound> decode_melody(std::span<const uint8_t> ogg, double max_seconds = 60.0);

struct melody_services {
    // The bytes of a sound resource; empty when the program holds none.
    std::function<std::optional<std::vector<uint8_t>>(int resource)> sound_data;
    // Plays the sound to its end.
    std::function<void(const melody_sound&)> play;
};
melody_services& melody_hooks();

enum class melody_preview { played, no_such_melody, no_data, not_decoded, no_output };
// The preview of melody index: decoded from the resource and handed to the output.
melody_preview play_melody(int index);
