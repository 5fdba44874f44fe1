/*
 * Breaks measured text runs into justified lines by rating possible line ends. Rating a stretch
 * sums its word and space widths, then looks for a letter spacing and space scale that suit the
 * available width; quality 0 means none was found. The breaking loop grows a line until it rates
 * above 0, then tries longer ends. The lines hold iterators into the caller's runs, which must
 * stay alive and unchanged meanwhile.
 */
#include "configurator/ui/line_fitting.h"

namespace {

bool is_space_run(const text_run& r) { return r.text == L" "; }

constexpr float default_spacing = -0.33f;
constexpr float tight_spacing = -0.33f * 1.15f;
constexpr float loose_spacing = -0.33f * 0.3f;

}  // namespace

line_fit_result fit_text_line(run_iterator begin, run_iterator end, float avail)
{
    float W = 0, U = 0, H = 0, S = 0, pending = 0;
    bool has_pending = false;
    // A space counts only once a word follows it, so spaces at the end of a line take no width. Of
    // several space runs in a row only the last one counts.
    for (auto it = begin; it != end; ++it) {
        if (is_space_run(*it)) {
            pending = 0.45f * it->x_width;
            has_pending = true;
            continue;
        }
        W += it->width;
        U += static_cast<float>(it->length) * it->x_width;
        H = std::max(H, it->height);
        if (has_pending) S += pending;
        has_pending = false;
    }
    const bool NL = begin != end && !std::prev(end)->text.empty() && std::prev(end)->text.back() == L'\n';
    const float W0 = W - 0.33f * U;
    const float Wdef = W0 + S;
    const float Wmin = W + tight_spacing * U + 0.65f * S;
    const float Wmax = W + loose_spacing * U + 1.95f * S;

    line_fit_result r;
    r.line.height = H;
    r.line.begin = begin;
    r.line.end = end;
    auto set = [&](float spacing, float scale, float quality) {
        r.line.spacing = spacing;
        r.line.space_scale = scale;
        r.quality = quality;
        return r;
    };
    if (S > 0 && NL && avail >= W0 + 0.65f * S) return set(default_spacing, 1, 1);
    // Scaling the spaces alone comes before touching the letters. With W0 = 80 and S = 20, an
    // avail of 95 gives scale and quality 0.75, and 110 gives scale 1.5 and quality 0.5.
    if (S > 0 && W0 + 0.65f * S <= avail && avail <= W0 + 1.95f * S) {
        const float k = (avail - W0) / S;
        return set(default_spacing, k, k < 1 ? k : 2 - k);
    }
    if (NL) {
        if (avail >= Wdef) return set(default_spacing, 1, 1);
        if (avail >= Wmin && U != 0) {
            const float s1 = (avail - W - S) / U;
            if (s1 >= tight_spacing && s1 <= loose_spacing) return set(s1, 1, 1);
            if (S != 0) {
                const float s2 = (avail - 0.65f * S - W) / U;
                if (s2 >= tight_spacing && s2 <= loose_spacing) return set(s2, 0.65f, 1);
            }
        }
        return set(0, 0, 0);
    }
    if (avail >= Wmin && avail <= Wmax) {
        // Letters and spaces each take half of the difference. With U = 100, W0 = 80, S = 20 and
        // avail = 92, D is -8, the spacing -0.37 and the scale 0.8.
        const float D = avail - Wdef;
        // A line without letters or spaces keeps the default for that share.
        const float spacing = U != 0 ? default_spacing + D / (2 * U) : default_spacing;
        const float scale = S != 0 ? 1 + D / (2 * S) : 1;
        float quality;
        if (avail < Wdef) quality = Wdef != Wmin ? 1 - (Wdef - avail) / (Wdef - Wmin) : 1;
        else quality = Wmax != Wdef ? 1 - (avail - Wdef) / (Wmax - Wdef) : 1;
        return set(spacing, scale, quality);
    }
    return set(0, 0, 0);
}

float text_line_fitter::fit(const std::vector<text_run>& runs, float avail)
{
    total_height_ = 0;
    float Q = 0;
    if (runs.empty()) return 0;
    bool open = false;
    run_iterator start = runs.begin();
    for (auto p = runs.begin(); p != runs.end();) {
        if (is_space_run(*p)) {
            ++p;
            continue;
        }
        if (!open) {
            open = true;
            start = p;
        }
        const auto first = fit_text_line(start, p + 1, avail);
        if (first.quality <= 0) {
            ++p;
            continue;
        }
        line_fit_result best = first;
        if (std::distance(p, runs.end()) > 2) {
            for (auto e = p + 2; e != runs.end(); ++e) {
                const auto candidate = fit_text_line(start, e, avail);
                if (candidate.quality <= 0) break;
                // A fitting line that ends in a newline rates 1, and only a strictly better rating
                // replaces the best, so no longer candidate can run past that newline.
                if (candidate.quality > best.quality) best = candidate;
            }
        }
        lines_.push_back(best.line);
        total_height_ += best.line.height;
        Q += best.quality;
        open = false;
        p = best.line.end;
    }
    // The runs left over form the last line, which keeps the default spacing whatever its rating
    // and adds a full 1.
    if (open) {
        auto last = fit_text_line(start, runs.end(), avail);
        last.line.spacing = default_spacing;
        last.line.space_scale = 1;
        lines_.push_back(last.line);
        total_height_ += last.line.height;
        Q += 1;
    }
    return Q;
}
