#pragma once

// The detail card of a model option (shown by the chooser beside its list, and by first-run
// setup): the card's facts and the grid rows it shows, in order. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {

struct ModelDetail {
    std::string title;
    std::string detail;
    std::optional<std::string> size;
    std::optional<std::int64_t> speed;
    std::optional<std::int64_t> accuracy;
    std::int64_t steps = 10;
    std::optional<std::string> unavailableReason;
    std::optional<bool> isInstalled;
    std::optional<std::string> highlight;
    std::optional<std::string> modelName;

    struct GridRow {
        std::string label;
        // A text value, or a rating gauge filled to `fill` (0…1).
        std::optional<std::string> text;
        std::optional<double> fill;
        friend bool operator==(const GridRow&, const GridRow&) = default;
    };
    // "Strength", "Speed", "Accuracy", "Size", "Status": each only when its value is present.
    std::vector<GridRow> gridRows() const;
    // The rating clamped to 0…steps, over steps; 0 for an empty scale.
    double ratingFill(std::int64_t rating) const;

    friend bool operator==(const ModelDetail&, const ModelDetail&) = default;
};

} // namespace vell
