#include "VellModelStore/Files/AtomicFile.hpp"

#include "VellCore/Foundation/FileWrites.hpp"

#include <system_error>

namespace vell::AtomicFile {

std::optional<std::string> read(const std::filesystem::path& path) {
    try {
        return files::readWholeFile(path);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

} // namespace vell::AtomicFile
