#include "store/package_stream.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <ostream>
#include <streambuf>

#include "store/http_client.h"
#include "store/spool_file.h"

bool byte_pipe::write(const char* data, std::size_t size) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return reader_gone_ || buffered_ < capacity_; });
    if (reader_gone_) return false;
    chunks_.emplace_back(data, size);
    buffered_ += size;
    received_ += size;
    if (received_ >= threshold_) changed_.notify_all();
    return true;
}

void byte_pipe::close(bool complete) {
    std::lock_guard lock(mutex_);
    failed_ = !complete;
    if (!complete) {
        chunks_.emplace_back("\x01", 1);
        buffered_ += 1;
    }
    closed_ = true;
    changed_.notify_all();
}

bool byte_pipe::wait_start() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || received_ >= threshold_; });
    return !failed_;
}

std::size_t byte_pipe::read(char* data, std::size_t size) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || (buffered_ > 0 && received_ >= threshold_); });
    std::size_t copied = 0;
    while (copied < size && !chunks_.empty()) {
        std::string& front = chunks_.front();
        std::size_t n = std::min(size - copied, front.size() - front_used_);
        std::memcpy(data + copied, front.data() + front_used_, n);
        copied += n;
        front_used_ += n;
        if (front_used_ == front.size()) {
            chunks_.pop_front();
            front_used_ = 0;
        }
    }
    buffered_ -= copied;
    changed_.notify_all();
    return copied;
}

void byte_pipe::reader_done() {
    std::lock_guard lock(mutex_);
    reader_gone_ = true;
    chunks_.clear();
    buffered_ = 0;
    changed_.notify_all();
}

streamed_import download_and_import(const std::string& url, double since, progress_listener& listener,
                                    const std::function<bool(std::istream&)>& importer,
                                    std::chrono::milliseconds time_limit) {
    streamed_import result;
    try {
        spool_file body;
        http_request request(url, body.stream());
        request.set_mod_time(since);
        request.set_limits(request_limits::package);
        if (time_limit.count() > 0) request.set_time_limit(time_limit);
        request.perform(listener);
        result.mod_time = request.mod_time();
        result.downloaded = listener.state() == progress_listener::state_done;
        if (result.downloaded && !body.rewind()) {
            std::cerr << url_file_name(url) << ": can't read back the download file" << std::endl;
            result.downloaded = false;
            listener.set_status(progress_listener::state_failed);
        }
        if (result.downloaded) result.imported = importer(body.stream());
    } catch (const std::exception& e) {
        std::cerr << url_file_name(url) << ": " << e.what() << std::endl;
        if (!result.downloaded) listener.set_status(progress_listener::state_failed);
    }
    return result;
}
