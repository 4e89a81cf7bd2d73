#include "VellStorage/AgentAccess/AgentAccessGate.hpp"

#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellStorage/NoteFiles/FileOperations.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vell::storage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view markerContent = "enabled\n";

// Whether anything stands at `path`, links followed (a dangling link is nothing).
bool fileExists(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool isControlOrFormat(char32_t scalar) {
    const auto type = u_charType(static_cast<UChar32>(scalar));
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

bool isBlankOrTab(char32_t scalar) {
    return scalar == U'\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

} // namespace

fs::path AgentAccessGate::initializationURL() const {
    fs::path mark = markerURL_;
    mark += ".initialized";
    return mark;
}

fs::path AgentAccessGate::connectionURL() const {
    return markerURL_.parent_path() / "connected";
}

fs::path AgentAccessGate::clientsURL() const {
    return markerURL_.parent_path() / "clients";
}

bool AgentAccessGate::isEnabled() const {
    return fileExists(markerURL_);
}

void AgentAccessGate::enableByDefaultIfNeeded() const {
    if (!fileExists(initializationURL())) {
        setEnabled(true);
    }
}

void AgentAccessGate::createFolder() const {
    fs::create_directories(markerURL_.parent_path());
}

void AgentAccessGate::setEnabled(bool enabled) const {
    createFolder();
    files::writeAtomically(initializationURL(), "");
    if (enabled) {
        files::writeAtomically(markerURL_, markerContent);
    } else if (::unlink(markerURL_.c_str()) != 0 && errno != ENOENT) {
        throw fs::filesystem_error("cannot remove file", markerURL_,
                                   std::error_code(errno, std::generic_category()));
    }
}

bool AgentAccessGate::hasConnectedClient() const {
    return fileExists(connectionURL());
}

void AgentAccessGate::recordClientConnection() const {
    if (fileExists(connectionURL())) {
        return;
    }
    createFolder();
    files::writeAtomically(connectionURL(), "");
}

std::vector<std::string> AgentAccessGate::clientNames() const {
    std::string content;
    try {
        content = text::repairUTF8(vell::files::readWholeFile(clientsURL()));
    } catch (const fs::filesystem_error&) {
        return {};
    }
    std::vector<std::string> names;
    std::string current;
    text::forEachGrapheme(content, [&](std::string_view character) {
        if (character == "\n") {
            if (!current.empty())
                names.push_back(std::move(current));
            current.clear();
        } else {
            current += character;
        }
        return true;
    });
    if (!current.empty())
        names.push_back(std::move(current));
    return names;
}

std::string AgentAccessGate::cleanedClientName(std::string_view name) {
    std::vector<char32_t> scalars;
    for (const char32_t scalar : text::ScalarView(name)) {
        if (!isControlOrFormat(scalar))
            scalars.push_back(scalar);
    }
    auto first = std::find_if_not(scalars.begin(), scalars.end(), isBlankOrTab);
    auto last =
        std::find_if_not(scalars.rbegin(), std::make_reverse_iterator(first), isBlankOrTab).base();
    std::string trimmed;
    for (auto it = first; it != last; ++it)
        text::appendUTF8(trimmed, *it);
    return std::string(text::graphemePrefix(trimmed, maximumClientNameCharacters));
}

void AgentAccessGate::recordClient(std::string_view name) const {
    const std::string cleaned = cleanedClientName(name);
    if (cleaned.empty()) {
        return;
    }
    std::vector<std::string> names = clientNames();
    if (std::any_of(names.begin(), names.end(), [&](const std::string& listed) {
            return text::canonicallyEqual(listed, cleaned);
        })) {
        return;
    }
    createFolder();
    names.push_back(cleaned);
    if (names.size() > maximumRecordedClients) {
        names.erase(names.begin(),
                    names.end() - static_cast<std::ptrdiff_t>(maximumRecordedClients));
    }
    std::string content;
    for (const std::string& listed : names) {
        if (!content.empty())
            content += '\n';
        content += listed;
    }
    files::writeAtomically(clientsURL(), content);
}

} // namespace vell::storage
