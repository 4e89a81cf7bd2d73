#include "VellStorage/Database/StorageEventLog.hpp"

#include "VellCore/Diagnostics/DiagnosticsCenter.hpp"
#include "VellCore/Diagnostics/LocalStorageFailure.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/JSON/DecodingError.hpp"

#include <filesystem>
#include <system_error>

namespace vell::storage {

StorageEventLog diagnosticsEventLog() {
    return [](std::string kind, std::string detail) {
        DiagnosticsCenter::shared().record(std::move(kind), std::move(detail));
    };
}

std::string describeForEventLog(const std::exception_ptr& error) {
    if (!error) {
        return "no error";
    }
    try {
        std::rethrow_exception(error);
    } catch (const LocalStorageFailure& failure) {
        return "sqlite " + std::to_string(failure.code()) + ": " + failure.detail();
    } catch (const VellError& failure) {
        // The store's own messages are fixed texts ("Invalid note file reference", ...).
        return "storage: " + failure.detail();
    } catch (const DecodingError&) {
        return "undecodable JSON";
    } catch (const std::system_error& failure) {
        // A file-system error's message names the path: keep only the code.
        return "file system error " + std::to_string(failure.code().value());
    } catch (...) {
        return "unknown error";
    }
}

} // namespace vell::storage
