#pragma once
// Charts and small pictures built in code as drawings: the switching-threshold
// graph of switching gear, the motion-control graph, group legends and the
// frames of the busy indicator.

#include "configurator/ui/drawing.h"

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
