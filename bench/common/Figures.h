#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

// Figures the benches print from their samples. A sample that could not be taken is NaN and
// counts in none of them; with none left they are NaN too.
namespace figures {

inline double Median(std::vector<double> values) {
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
        values.end());
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

inline double Worst(const std::vector<double>& values) {
    double worst = NAN;
    for (const double v : values) {
        if (!std::isnan(v) && (std::isnan(worst) || v > worst)) {
            worst = v;
        }
    }
    return worst;
}

inline double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace figures
