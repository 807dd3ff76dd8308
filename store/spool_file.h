// Downloads that are imported go to a temporary file in the user's cache folder first: a large body never
// sits in memory, and nothing reads it (and no database write waits on the network) before it is complete.
#pragma once

#include <fstream>
#include <string>

// "$XDG_CACHE_HOME/Mirovanta" when that variable holds an absolute path, else "~/.cache/Mirovanta".
std::string spool_folder();

class spool_file {
  public:
    // Creates the file (mode 0600, in a folder of mode 0700) and unlinks it at once, so that it goes away
    // with the process however the process ends. Raises std::runtime_error when it can't be made.
    spool_file();
    spool_file(const spool_file&) = delete;
    spool_file& operator=(const spool_file&) = delete;

    std::iostream& stream() { return file_; }
    // Ends writing and goes back to the start for reading; false when a write failed (a full disk).
    bool rewind();
    // True once a write failed for lack of room (a full disk, a quota or a file-size limit); the user is
    // then told once, as for the database, which folder is full.
    bool out_of_room() const;
    void tell_if_out_of_room() const;

  private:
    // A file buffer that keeps the cause of the first write that failed.
    class recording_buffer : public std::filebuf {
      public:
        int write_error() const { return write_error_; }

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

      private:
        void keep_error();
        int write_error_ = 0;
    };
    recording_buffer buffer_;
    std::iostream file_{&buffer_};
};
