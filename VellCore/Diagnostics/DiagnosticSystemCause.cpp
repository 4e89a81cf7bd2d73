#include "VellCore/Diagnostics/DiagnosticSystemCause.hpp"

#include <algorithm>
#include <cerrno>
#include <initializer_list>

namespace vell::DiagnosticSystemCause {
namespace {

using Reason = DiagnosticCause::Reason;
using Domain = DiagnosticCause::Domain;

struct Row {
    std::initializer_list<std::int64_t> codes;
    Reason reason;
};

template <std::size_t N> Reason lookup(const Row (&rows)[N], std::int64_t code, Reason fallback) {
    for (const Row& row : rows) {
        if (std::find(row.codes.begin(), row.codes.end(), code) != row.codes.end()) {
            return row.reason;
        }
    }
    return fallback;
}

} // namespace

DiagnosticCause sqlite(std::int64_t code) {
    // SQLite's primary result codes.
    static const Row rows[] = {
        {{3 /*PERM*/, 8 /*READONLY*/, 23 /*AUTH*/}, Reason::storagePermissionDenied},
        {{5 /*BUSY*/, 6 /*LOCKED*/}, Reason::storageBusy},
        {{10 /*IOERR*/}, Reason::storageIOFailed},
        {{11 /*CORRUPT*/, 26 /*NOTADB*/}, Reason::storageCorrupt},
        {{13 /*FULL*/}, Reason::storageFull},
        {{14 /*CANTOPEN*/}, Reason::storageOpenFailed},
        {{19 /*CONSTRAINT*/}, Reason::storageConstraintFailed},
    };
    return DiagnosticCause(lookup(rows, code & 0xff, Reason::storage), Domain::sqlite, code);
}

DiagnosticCause url(std::int64_t code) {
    // libcurl's CURLcode values.
    static const Row rows[] = {
        {{28 /*OPERATION_TIMEDOUT*/}, Reason::networkTimeout},
        {{5 /*COULDNT_RESOLVE_PROXY*/, 6 /*COULDNT_RESOLVE_HOST*/}, Reason::networkDNSFailed},
        {{7 /*COULDNT_CONNECT*/}, Reason::networkConnectionFailed},
        {{18 /*PARTIAL_FILE*/, 52 /*GOT_NOTHING*/, 55 /*SEND_ERROR*/, 56 /*RECV_ERROR*/},
         Reason::networkConnectionLost},
        {{35 /*SSL_CONNECT_ERROR*/, 53 /*SSL_ENGINE_NOTFOUND*/, 54 /*SSL_ENGINE_SETFAILED*/,
          58 /*SSL_CERTPROBLEM*/, 59 /*SSL_CIPHER*/, 60 /*PEER_FAILED_VERIFICATION*/,
          64 /*USE_SSL_FAILED*/, 66 /*SSL_ENGINE_INITFAILED*/, 77 /*SSL_CACERT_BADFILE*/,
          80 /*SSL_SHUTDOWN_FAILED*/, 82 /*SSL_CRL_BADFILE*/, 83 /*SSL_ISSUER_ERROR*/,
          90 /*SSL_PINNEDPUBKEYNOTMATCH*/, 91 /*SSL_INVALIDCERTSTATUS*/, 98 /*SSL_CLIENTCERT*/},
         Reason::networkTLSFailed},
        {{8 /*WEIRD_SERVER_REPLY*/, 16 /*HTTP2*/, 61 /*BAD_CONTENT_ENCODING*/, 92 /*HTTP2_STREAM*/,
          95 /*HTTP3*/},
         Reason::networkResponseInvalid},
        {{47 /*TOO_MANY_REDIRECTS*/}, Reason::networkRedirectFailed},
    };
    return DiagnosticCause(lookup(rows, code, Reason::transport), Domain::url, code);
}

DiagnosticCause cocoa(std::int64_t code) {
    static const Row rows[] = {
        {{640}, Reason::storageFull},
        {{257, 513}, Reason::storagePermissionDenied},
        {{4, 260}, Reason::storageFileMissing},
        {{259}, Reason::storageCorrupt},
        {{256, 258, 261, 262, 263, 264}, Reason::storageReadFailed},
        {{512, 514, 516, 517, 518, 642}, Reason::storageWriteFailed},
    };
    return DiagnosticCause(lookup(rows, code, Reason::storage), Domain::cocoa, code);
}

DiagnosticCause posix(std::int64_t code) {
    static const Row rows[] = {
        {{EPERM, EACCES, EROFS}, Reason::storagePermissionDenied},
        {{ENOENT}, Reason::storageFileMissing},
        {{EIO}, Reason::storageIOFailed},
        {{EBUSY, EAGAIN}, Reason::storageBusy},
        {{ENOSPC, EDQUOT}, Reason::storageFull},
    };
    return DiagnosticCause(lookup(rows, code, Reason::storage), Domain::posix, code);
}

} // namespace vell::DiagnosticSystemCause
