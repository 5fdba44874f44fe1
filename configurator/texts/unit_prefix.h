#pragma once
// A value with an engineering prefix: k = floor(log10(|value|) / 3) picks
// the prefix (none for 0; k, M, G, T, P, E, Z, Y above; m, μ, n, p, f, a, z,
// y below), the value is scaled by 1000^-k and formatted by pattern, whose
// {0} is the scaled value and {1} the prefix ("{0:.1f}{1}W": "7.4W").

#include <string>
#include <string_view>

std::wstring format_si_value(double value, std::wstring_view pattern);
