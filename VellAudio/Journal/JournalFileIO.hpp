#pragma once

// The small file operations of the journal and recovery files: whole-file reads and atomic
// replacement (private files, from the shared file writes) and an append-only line file. Failures
// are std::system_error of the generic category (errno).

#include "VellCore/Foundation/FileWrites.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace vell::journal {

using files::readWholeFile;
using files::writeAtomically;

// An append-only file descriptor; closed by close() or the destructor.
class LineFile {
public:
    LineFile() = default;
    explicit LineFile(const std::filesystem::path& path); // opens for appending
    ~LineFile();
    LineFile(LineFile&& other) noexcept;
    LineFile& operator=(LineFile&& other) noexcept;

    bool isOpen() const { return fd_ >= 0; }
    // Writes all bytes with one or more write calls.
    void append(std::string_view bytes);
    void close();

private:
    int fd_ = -1;
};

} // namespace vell::journal
