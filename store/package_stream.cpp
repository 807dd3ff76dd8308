#include "store/package_stream.h"

#include <ostream>

#include "foundation/error_sink.h"
#include "foundation/log.h"
#include "store/http_client.h"
#include "store/spool_file.h"

namespace {

// A download that arrived whole but was not taken counts as failed: the package stays due, and the log and
// the listener must not read as if it had come in.
void import_failed(const std::string& name, progress_listener& listener) {
    log_line("import failed: " + name);
    listener.set_status(progress_listener::state_failed);
}

}  // namespace

streamed_import download_and_import(const std::string& url, double since, progress_listener& listener,
                                    const std::function<bool(std::istream&)>& importer, request_kind kind,
                                    std::chrono::milliseconds time_limit) {
    streamed_import result;
    // The session id stays out of the log and the error stream.
    const std::string name = url_file_name(redact_url(url));
    try {
        spool_file body;
        http_request request(url, body.stream());
        request.set_mod_time(since);
        request.set_limits(request_limits::package);
        request.set_kind(kind);
        if (time_limit.count() > 0) request.set_time_limit(time_limit);
        request.perform(listener);
        body.tell_if_out_of_room();
        result.mod_time = request.mod_time();
        result.answered = request.answered();
        result.downloaded = listener.state() == progress_listener::state_done;
        if (result.downloaded && !body.rewind()) {
            report_error(name + ": can't read back the download file");
            result.downloaded = false;
            listener.set_status(progress_listener::state_failed);
        }
        if (result.downloaded) result.imported = importer(body.stream());
    } catch (const std::exception& e) {
        report_error(name + ": " + e.what());
        if (!result.downloaded) listener.set_status(progress_listener::state_failed);
    }
    if (result.downloaded && !result.imported) import_failed(name, listener);
    return result;
}
