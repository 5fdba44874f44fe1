#pragma once
// Charts and small pictures built in code as drawings: the switching-threshold
// graph of switching gear, the motion-control graph, group legends and the
// frames of the busy indicator.

#include "configurator/ui/drawing.h"
#include "configurator/ui/static_drawing.h"

#include <array>
#include <cstdint>
#include <vector>

// Thresholds: [0] on while rising, [1] off while rising, [2] on while falling,
// [3] off while falling; 255 = not used.
xml_drawing build_switching_threshold_drawing(const std::uint8_t thresholds[4]);
shared_picture& make_switching_threshold_graph(shared_picture& out, const std::uint8_t thresholds[4]);

// The constant motion-control graph document and its picture.
const char* motion_control_graph_xml();
shared_picture& make_motion_control_graph(shared_picture& out);

shared_picture& make_group_legend(shared_picture& out, std::uint8_t group);

std::vector<shared_picture> make_spinner_frames(float size);

// The twelve-segment colour wheel that whitens towards the centre; the key
// holds the size.
shared_picture& make_colour_wheel(shared_picture& out, const unsigned& size);
// Channel colours of an RGBWAF device (codes 1..6: red, green, blue, white,
// amber, free colour) as a size x size icon; 3 to 6 codes draw shapes.
xml_drawing build_channel_colour_drawing(const std::vector<std::uint8_t>& codes, int size);
shared_picture& make_channel_colour_icon(shared_picture& out, const std::vector<std::uint8_t>& codes,
                                         bool key_only, const int& size);

// The dim-to-warm chart: the warm-white (red) and cold-white (blue) shares
// of the points over a fixed background, x = 35 + 48 i, y = 365 at 0 and 55
// at 1. The key is the background's fingerprint plus every drawn end point.
const static_drawing& dim_to_warm_background();
shared_picture& make_dim_to_warm_chart(shared_picture& out, const std::vector<std::pair<double, double>>& points);
