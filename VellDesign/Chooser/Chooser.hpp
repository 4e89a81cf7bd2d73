#pragma once
// The chooser's options and its open/closed state: what the button says, which row is
// highlighted, what the detail pane shows and when a choice is written to the selection.
// Main thread.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell::design {

template <class Id> struct ChooserOption {
    Id id;
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> highlight;
    // Present: drawn dimmed, can be looked at but not chosen.
    std::optional<std::string> unavailableReason;
    std::optional<std::string> groupTitle;
};

template <class Id> class ChooserState {
public:
    using Option = ChooserOption<Id>;
    // `selection` reads and `select` writes the caller's chosen value.
    ChooserState(std::vector<Option> options, std::string placeholder,
                 std::function<Id()> selection, std::function<void(const Id&)> select)
        : options_(std::move(options)), placeholder_(std::move(placeholder)),
          selection_(std::move(selection)), select_(std::move(select)) {}

    const std::vector<Option>& options() const { return options_; }
    bool isPresented() const { return isPresented_; }
    const std::optional<Id>& highlighted() const { return highlighted_; }

    const Option* currentOption() const { return find(selection_()); }
    std::string currentTitle() const {
        const Option* current = currentOption();
        return current ? current->title : placeholder_;
    }
    const Option* highlightedOption() const { return highlighted_ ? find(*highlighted_) : nullptr; }
    // The option whose detail the pane shows.
    const Option* detailOption() const {
        const Option* highlighted = highlightedOption();
        return highlighted ? highlighted : currentOption();
    }
    // Section titles in first-occurrence order; options without one count as "Other".
    std::vector<std::string> groupTitles() const {
        std::vector<std::string> titles;
        const bool anyGroup = std::any_of(options_.begin(), options_.end(),
                                          [](const Option& o) { return o.groupTitle.has_value(); });
        if (!anyGroup) {
            return titles;
        }
        for (const Option& option : options_) {
            const std::string title = option.groupTitle.value_or("Other");
            if (std::find(titles.begin(), titles.end(), title) == titles.end()) {
                titles.push_back(title);
            }
        }
        return titles;
    }
    double panelHeight() const { return groupTitles().empty() ? 270 : 320; }

    // The button: highlight the current selection, then open or close.
    void press() {
        highlighted_ = selection_();
        isPresented_ = !isPresented_;
    }
    void highlight(const Id& id) { highlighted_ = id; }
    // Nothing for an unavailable option; otherwise write the selection and close.
    void choose(const Option& option) {
        if (option.unavailableReason) {
            return;
        }
        select_(option.id);
        isPresented_ = false;
    }
    // Return in the list: choose the highlighted option, if any. Always handled.
    bool returnKey() {
        if (const Option* option = highlightedOption()) {
            choose(*option);
        }
        return true;
    }
    // A click outside or Escape: closed, selection unchanged.
    void dismiss() { isPresented_ = false; }

private:
    const Option* find(const Id& id) const {
        auto it = std::find_if(options_.begin(), options_.end(),
                               [&](const Option& o) { return o.id == id; });
        return it == options_.end() ? nullptr : &*it;
    }

    std::vector<Option> options_;
    std::string placeholder_;
    std::function<Id()> selection_;
    std::function<void(const Id&)> select_;
    bool isPresented_ = false;
    std::optional<Id> highlighted_;
};

} // namespace vell::design
