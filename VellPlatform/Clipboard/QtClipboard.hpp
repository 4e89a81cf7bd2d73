#pragma once

// The desktop clipboard through Qt (QClipboard). Qt keeps no change count, so this one counts
// the changes Qt announces, leaving out the ones this program's own writes cause: every write
// carries a private type with a serial number that tells them apart. Needs a QGuiApplication;
// main thread only. Qt holds one item: a list of items is written as its first.

#include "VellPlatform/Clipboard/Clipboard.hpp"

#include <memory>

namespace vell::platform {

class QtClipboard final : public Clipboard {
public:
    // The type every write of this program carries.
    static constexpr const char* writerType = "application/x-vell-clipboard-write";

    QtClipboard();
    ~QtClipboard() override;

    long changeCount() override;
    std::optional<std::vector<ClipboardItem>> items() override;
    std::optional<std::vector<std::string>> types() override;
    std::optional<std::string> data(const std::string& type) override;
    std::optional<std::string> string(const std::string& type) override;
    std::optional<long> prepareForNewContents(bool localOnly,
                                              std::optional<long> onlyAtChangeCount) override;
    bool write(const std::vector<ClipboardItem>& items, long onlyAtChangeCount) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vell::platform
