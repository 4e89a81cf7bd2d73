#include "VellMac/SettingsPanes/ModelDetail.hpp"

#include <algorithm>

namespace vell {

double ModelDetail::ratingFill(std::int64_t rating) const {
    if (steps <= 0) {
        return 0;
    }
    return static_cast<double>(std::clamp<std::int64_t>(rating, 0, steps)) /
           static_cast<double>(steps);
}

std::vector<ModelDetail::GridRow> ModelDetail::gridRows() const {
    std::vector<GridRow> rows;
    if (highlight) {
        rows.push_back({"Strength", *highlight, std::nullopt});
    }
    if (speed) {
        rows.push_back({"Speed", std::nullopt, ratingFill(*speed)});
    }
    if (accuracy) {
        rows.push_back({"Accuracy", std::nullopt, ratingFill(*accuracy)});
    }
    if (size) {
        rows.push_back({"Size", *size, std::nullopt});
    }
    if (isInstalled) {
        rows.push_back({"Status", *isInstalled ? "Installed" : "Not downloaded", std::nullopt});
    }
    return rows;
}

} // namespace vell
