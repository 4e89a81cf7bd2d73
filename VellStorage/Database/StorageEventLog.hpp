#pragma once

// Where the store records what it passed over instead of failing: a row a migration could not
// read, a note folder it could not publish after a commit. A kind and a one-line detail; the
// detail never holds note text or a path (titles are part of folder names).

#include <exception>
#include <functional>
#include <string>

namespace vell::storage {

using StorageEventLog = std::function<void(std::string kind, std::string detail)>;

// The process's event log (DiagnosticsCenter::shared()).
StorageEventLog diagnosticsEventLog();

// A short description of a failure for the event log: the error's kind and code, without its
// message when the message may carry a path.
std::string describeForEventLog(const std::exception_ptr& error);

} // namespace vell::storage
