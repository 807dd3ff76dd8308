#include "store/package_stream.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <thread>

#include "store/http_client.h"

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

namespace {

class pipe_writer : public std::streambuf {
  public:
    explicit pipe_writer(byte_pipe& pipe) : pipe_(pipe), buffer_(64 * 1024, '\0') { reset(); }
    bool flush_all() {
        std::size_t n = static_cast<std::size_t>(pptr() - pbase());
        reset();
        return n == 0 || pipe_.write(buffer_.data(), n);
    }

  protected:
    int_type overflow(int_type c) override {
        if (!flush_all()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return flush_all() ? 0 : -1; }

  private:
    void reset() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    byte_pipe& pipe_;
    std::string buffer_;
};

class pipe_reader : public std::streambuf {
  public:
    explicit pipe_reader(byte_pipe& pipe) : pipe_(pipe), buffer_(64 * 1024, '\0') {}

  protected:
    int_type underflow() override {
        std::size_t n = pipe_.read(buffer_.data(), buffer_.size());
        if (n == 0) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(buffer_[0]);
    }

  private:
    byte_pipe& pipe_;
    std::string buffer_;
};

}  // namespace

streamed_import download_and_import(const std::string& url, double since, progress_listener& listener,
                                    const std::function<bool(std::istream&)>& importer,
                                    std::size_t threshold) {
    byte_pipe pipe(threshold, std::max<std::size_t>(threshold * 2, 64 * 1024));
    pipe_writer writer(pipe);
    std::ostream sink(&writer);
    http_request request(url, sink);
    request.set_mod_time(since);
    std::thread download([&] {
        try {
            request.perform(listener);
        } catch (...) {
            listener.set_status(progress_listener::state_failed);
        }
        bool complete = writer.flush_all() && listener.state() == progress_listener::state_done;
        pipe.close(complete);
    });
    pipe_reader reader(pipe);
    std::istream body(&reader);
    bool imported = false;
    // A body that failed before it began to stream (an error reply, a short feed) never reaches the importer.
    if (pipe.wait_start()) {
        try {
            imported = importer(body);
        } catch (...) {
            imported = false;
        }
    }
    pipe.reader_done();
    download.join();
    streamed_import result;
    result.downloaded = listener.state() == progress_listener::state_done;
    result.imported = result.downloaded && imported;
    result.mod_time = request.mod_time();
    return result;
}
