#pragma once
// Justified line breaking of measured text runs: each line is fitted by
// letter spacing within 1.15 to 0.3 times the default and by scaling its
// spaces from 0.65 to 1.95, and rated with a quality from 0 to 1.

#include "configurator/ui/text_runs.h"

#include <vector>

using run_iterator = std::vector<text_run>::const_iterator;

struct line_fit {
    float spacing = -0.33f;
    float space_scale = 1;
    float height = 0;
    run_iterator end;
    run_iterator begin;
};

struct line_fit_result {
    line_fit line;
    float quality = 0;
};

line_fit_result fit_text_line(run_iterator begin, run_iterator end, float avail);

class text_line_fitter {
public:
    text_line_fitter(float& total_height, std::vector<line_fit>& lines) : total_height_(total_height), lines_(lines) {}
    float fit(const std::vector<text_run>& runs, float avail);

private:
    float& total_height_;
    std::vector<line_fit>& lines_;
};
