// Data sources that present a body of data as a standard stream with named text attributes: an
// in-memory source (the tile downloads write into one) and a file source.
#pragma once

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

class stream_source {
  public:
    virtual ~stream_source() = default;
    // The source's stream; none in the base.
    virtual std::iostream* stream() { return nullptr; }
    virtual void rewind() {}
    // The whole content, wherever the read position is.
    virtual std::string read_all() { return {}; }
    // count bytes from the read position; bytes beyond the end stay zero.
    virtual std::string read(std::size_t /*count*/) { return {}; }
    virtual void write(const std::string& /*text*/) {}

    // Stores the lower-cased text after the last "." of the name (the whole name without a dot) under
    // "File-Extension".
    void set_extension(const std::string& name);

    // Keys: "Content-Type", "Base-Content-Type", "File-Extension", "Last-Modified".
    std::map<std::string, std::string> attributes_;
};

class memory_source : public stream_source {
  public:
    memory_source();
    explicit memory_source(const std::string& text);
    std::iostream* stream() override { return &stream_; }
    void rewind() override;
    std::string read_all() override { return stream_.str(); }
    std::string read(std::size_t count) override;
    // Appends, wherever the write position was.
    void write(const std::string& text) override;

  private:
    std::stringstream stream_;
};

class file_source : public stream_source {
  public:
    // Opens for writing only (truncating) when write_only is set, else for reading and writing; a failed
    // open leaves the stream in a failed state.
    file_source(const std::string& path, bool write_only);
    std::iostream* stream() override { return &stream_; }
    void rewind() override;
    std::string read_all() override;
    std::string read(std::size_t count) override;
    void write(const std::string& text) override;

  private:
    std::fstream stream_;
};
