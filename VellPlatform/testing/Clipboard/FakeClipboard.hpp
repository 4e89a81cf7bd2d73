#pragma once

// A clipboard in memory that records every call. `beforeCall` runs before each call is
// answered, so a test can play another writer between any two steps.

#include "VellPlatform/Clipboard/Clipboard.hpp"

#include <functional>

namespace vell::platform::testing {

class FakeClipboard final : public Clipboard {
public:
    std::vector<ClipboardItem> contents;
    long count = 0;
    bool failWrites = false;
    int failNextWrites = 0;
    std::vector<std::string> events;
    std::function<void(const std::string& call)> beforeCall;

    // Another program writes the clipboard.
    void writeFromOutside(const std::string& text) {
        contents = {ClipboardItem{{{plainTextType, text}}}};
        ++count;
    }
    std::optional<std::string> text() const {
        for (const ClipboardItem& item : contents) {
            for (const auto& [type, data] : item.representations) {
                if (type == plainTextType) {
                    return data;
                }
            }
        }
        return std::nullopt;
    }

    long changeCount() override {
        call("changeCount");
        return count;
    }
    std::optional<std::vector<ClipboardItem>> items() override {
        call("items");
        return contents;
    }
    std::optional<std::vector<std::string>> types() override {
        call("types");
        std::vector<std::string> result;
        for (const ClipboardItem& item : contents) {
            for (const auto& representation : item.representations) {
                result.push_back(representation.first);
            }
        }
        return result;
    }
    std::optional<std::string> data(const std::string& type) override {
        call("data " + type);
        return find(type);
    }
    std::optional<std::string> string(const std::string& type) override {
        call("string " + type);
        return find(type);
    }
    std::optional<long> prepareForNewContents(bool localOnly,
                                              std::optional<long> onlyAtChangeCount) override {
        call(localOnly ? "prepareForNewContents local" : "prepareForNewContents");
        if (onlyAtChangeCount && *onlyAtChangeCount != count) {
            return std::nullopt;
        }
        contents.clear();
        return ++count;
    }
    bool write(const std::vector<ClipboardItem>& items, long onlyAtChangeCount) override {
        call("write");
        if (onlyAtChangeCount != count || failWrites || failNextWrites > 0) {
            failNextWrites = failNextWrites > 0 ? failNextWrites - 1 : 0;
            return false;
        }
        contents.insert(contents.end(), items.begin(), items.end());
        return true;
    }

private:
    void call(const std::string& name) {
        events.push_back(name);
        if (beforeCall) {
            beforeCall(name);
        }
    }
    std::optional<std::string> find(const std::string& type) const {
        if (contents.empty()) {
            return std::nullopt;
        }
        for (const auto& [t, data] : contents.front().representations) {
            if (t == type) {
                return data;
            }
        }
        return std::nullopt;
    }
};

} // namespace vell::platform::testing
