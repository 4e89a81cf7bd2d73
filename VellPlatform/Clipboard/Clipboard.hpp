#pragma once

// The desktop clipboard as a list of items, each a list of (MIME type, bytes). The change count
// moves whenever anybody writes the clipboard, this program included.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vell::platform {

struct ClipboardItem {
    std::vector<std::pair<std::string, std::string>> representations; // (type, data)

    friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};

inline constexpr const char* plainTextType = "text/plain;charset=utf-8";

class Clipboard {
public:
    virtual ~Clipboard() = default;

    virtual long changeCount() = 0;
    // The items on the clipboard; absent when it cannot be read.
    virtual std::optional<std::vector<ClipboardItem>> items() = 0;
    virtual std::optional<std::vector<std::string>> types() = 0;
    virtual std::optional<std::string> data(const std::string& type) = 0;
    // The text of a text type.
    virtual std::optional<std::string> string(const std::string& type) = 0;
    // Clears the clipboard for new contents and gives the change count that follows; with
    // `onlyAtChangeCount`, only when the change count is still that one (else nothing is
    // touched and the answer is absent), so nobody's write can slip in between a check and the
    // clearing. `localOnly`: the contents are offered on this machine only.
    virtual std::optional<long> prepareForNewContents(bool localOnly,
                                                      std::optional<long> onlyAtChangeCount) = 0;
    // Writes the items, only when the change count is still `onlyAtChangeCount` (the one
    // prepareForNewContents gave); true on success.
    virtual bool write(const std::vector<ClipboardItem>& items, long onlyAtChangeCount) = 0;
};

} // namespace vell::platform
