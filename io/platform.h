// The platform layer: raw files, the wildcard search, path attributes and
// folders.
// One implementation file per platform (*_posix.cpp); nothing above io/
// calls the operating system directly.
//
// Every call that can fail gives true or false; a raw-file call's false
// leaves the operating system's reason for platform_error() to give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What tells one file from another: the device and inode on POSIX, the
// volume serial and file index on Windows.
struct FileIdentity {
  bool known = false;  // false when the path could not be looked at
  uint64_t volume = 0;
  uint64_t index = 0;
};

inline bool same_file_identity(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

// A file as a run wrote it: its identity, and the time of its last change,
// which tells it from a later file that got its identity once it was gone.
struct FileStamp {
  FileIdentity identity;
  int64_t modified_ns = 0;  // nanoseconds since 1970; 0 where unknown
};

inline bool same_file_stamp(const FileStamp& a, const FileStamp& b) {
  return same_file_identity(a.identity, b.identity) && a.modified_ns == b.modified_ns;
}

// ---- Raw files (io/file_posix.cpp) ----

using PlatformFile = intptr_t;  // a file descriptor here, a HANDLE on Windows

// Why the latest raw-file call that gave false failed: errno on POSIX,
// GetLastError() on Windows; 0 before any failure. Calls that succeed leave
// it as it was.
int platform_error();

// What the open of an input found out about its file.
struct InputFacts {
  FileIdentity identity;  // not known where the platform did not look
  // The size the file had when it was opened, where a read that comes back
  // short once this many bytes are read shows the end of the file (a
  // regular file whose size is above 0); 0 where only a read that gives no
  // bytes shows the end (/proc files show 0, pipes no size).
  uint64_t trusted_size = 0;
};

// Opens an existing file for reading into *file, and fills *facts. False
// when it does not exist, is a directory or cannot be read.
bool platform_open_read(const char* path, PlatformFile* file, InputFacts* facts);

// Opens an output for writing into *file. A free name, or a regular file
// (also one that links lead to), is written through a new temporary file
// beside it (".NAME.hanswap-XXXXXX", NAME cut to fit the directory's name
// limit; beside the final target for a link, which stays a link), so that
// the path keeps its old file, whole, until platform_finish_write puts the
// new one in its place. On POSIX the temporary file is made, renamed and
// removed by its name in its directory, kept open meanwhile, so that it
// fits wherever the final path does. The new file keeps a replaced file's owner (where
// allowed), permission bits (without set-user- and set-group-ID), extended
// attributes and ACL. An existing file without a temporary file beside it
// is never emptied in place: false. A free name whose directory takes no
// temporary file is created directly, and removed again if the output is
// dropped. Standard output itself (whatever names it), FIFOs and devices are
// written in place. Refused untouched (false): an empty path, a dangling
// link, a file whose permission bits grant no write access to anyone (also
// for root), a file this user may not write. New files get 0666 less the
// umask.
//
// Every temporary file is registered with the signal cleanup
// (io/signal_cleanup.h) before a signal can see it.
bool platform_create_write(const char* path, PlatformFile* file);

// Closes an output opened by platform_create_write. With keep, a temporary
// file is renamed onto its path; without, it is removed and the path is left
// as it was. False when the close or the rename failed (the temporary file
// is then removed too). With `written` and keep, the stamp of the file now
// at the path as the output left it (its identity unknown where it could not
// be looked at).
bool platform_finish_write(PlatformFile file, bool keep, FileStamp* written = nullptr);

// As platform_create_write for an output written through a temporary file;
// false, with nothing made, for one that it would write in place (standard
// output, a FIFO, a device, a free name whose folder takes no temporary
// file). Such an output is left to platform_create_write. Where the file
// system can (Linux's O_TMPFILE), the temporary file is made without a name
// and gets its name by platform_close_pending, so that threads making
// outputs in one folder do not wait for each other's creations.
bool platform_create_through_temporary(const char* path, PlatformFile* file);

// An output closed but not yet put in place: its temporary file, still
// registered with the signal cleanup, until platform_finish_pending.
struct PendingOutput {
  intptr_t handle = -1;
};

// Closes an output of platform_create_through_temporary without putting it
// in place yet; false when a write or the close failed (the temporary file
// is then removed). `written` as for platform_finish_write: the stamp the
// file keeps once it is put in place.
bool platform_close_pending(PlatformFile file, PendingOutput* pending, FileStamp* written = nullptr);

// Puts a pending output in place (keep) or removes its temporary file, as
// platform_finish_write does; false when the rename failed. Any thread may
// call it, once for each pending output.
bool platform_finish_pending(PendingOutput pending, bool keep);

// Closes the descriptors that platform_finish_pending and
// platform_finish_write left open and the closer threads have not closed
// yet, and waits for those they are closing: each of a file that an output
// replaced, held so that freeing that file (which may wait for the disk)
// falls to another thread than the one that puts outputs in place. Any
// thread may call it. A write that finds the disk full has them closed
// first and is tried again.
void platform_close_deferred();

// On while outputs are written on several threads at once: each write then
// goes to its file at once on the thread that makes it, as the one thread
// that writes in the background and the one that starts writeback serve
// one output at a time.
void platform_set_outputs_on_threads(bool on);

// Reads up to size bytes into buffer and sets *got to their count (0 at the
// end of the file); false on a failure.
bool platform_read(PlatformFile file, void* buffer, size_t size, size_t* got);

// Writes all of the bytes, retrying short writes; false on a failure.
bool platform_write_all(PlatformFile file, const void* bytes, size_t count);

// Starts writing all of the bytes to an output of platform_create_write:
// where the platform can, a thread of its own writes them while the caller
// goes on, else they are written at once. The bytes must stay as they are
// until platform_write_wait; one write per file is under way at a time, so
// the caller waits before it starts the next. False when the write has
// failed already.
bool platform_write_start(PlatformFile file, const void* bytes, size_t count);

// Waits for the write that platform_write_start began on the file, if it is
// still under way; false when it failed. platform_finish_write waits too.
bool platform_write_wait(PlatformFile file);

// Moves the position to byte 0; false on a failure.
bool platform_rewind(PlatformFile file);

// Closes the file; false on a failure.
bool platform_close(PlatformFile file);

// The identity of the open file.
FileIdentity platform_file_identity(PlatformFile file);

// True when the open file is the file that standard output writes to.
bool platform_is_standard_output(PlatformFile file);

// The identity of the file that the path names, links followed.
FileIdentity platform_path_identity(const char* path);

// Standard input or standard output as a file of its own (a duplicate,
// which platform_close and platform_finish_write close without touching the
// standard stream): read or written where the stream stands, never sought
// or emptied. False when the stream cannot be had.
bool platform_standard_input(PlatformFile* file);
bool platform_standard_output(PlatformFile* file);

// True when a platform_error() says that a write went to a pipe whose
// reader has gone (EPIPE; ERROR_NO_DATA or ERROR_BROKEN_PIPE on Windows).
bool platform_error_is_broken_pipe(int error);

// ---- Wildcard search, path attributes and folders (io/search_posix.cpp) ----

struct FileMatch {
  std::string name;     // the bare name, without the directory
  // Not a file to convert, passed over without a message. On POSIX anything
  // but a regular file, links followed: a directory, FIFO, socket or device,
  // or a link that leads nowhere. On Windows a directory, or a file marked
  // system, temporary, compressed or offline.
  bool passed_over = false;
  FileIdentity identity = {};  // when the search had it at hand (POSIX)
};

// Lists the matches of a pattern, whose file-name part may hold "*" and "?",
// once: files created afterwards are never among them, so the outputs that
// a run creates beside its inputs never become inputs. False when the
// directory cannot be searched.
bool find_files(const char* pattern, std::vector<FileMatch>* matches);

// One folder of a tree: the entries that match a name pattern, and the
// folders in it.
struct FolderListing {
  // Every entry but a folder whose name matches, as find_files gives a
  // wildcard's matches (a link to a folder among them, passed over).
  std::vector<FileMatch> matches;
  struct Subfolder {
    std::string name;
    FileIdentity identity;
  };
  // The folders themselves, no links to them, in ascending byte order;
  // folders of the temporary files' form are left out.
  std::vector<Subfolder> subfolders;
};

// Lists the folder (empty, or ending in a separator) once: its matches of
// the name pattern ("*" and "?" may stand in it) in the order of
// find_files, and its subfolders. False when the folder cannot be listed.
bool list_folder(const std::string& folder, const std::string& name_pattern, FolderListing* listing);

// True when the path exists and is a directory (links followed).
bool path_is_directory(const char* path);

// True when the path exists and is a regular file, links followed (on
// Windows a file on a disk: not a directory or a device).
bool path_is_regular_file(const char* path);

// True when the path names the file that standard output writes to.
bool path_is_standard_output(const char* path);

// The stamp of the file that the path names, links followed; its identity
// is not known when the path cannot be looked at. On POSIX (where it is in
// io/file_posix.cpp) what it saw is kept for the next platform_create_write
// or platform_create_through_temporary of the same path on the same thread,
// which then does not look again: call it right before that.
FileStamp path_file_stamp(const char* path);

// Makes the directory and every missing one above it, as "mkdir -p" does,
// each new one with 0777 less the umask. Every part is made in turn; one
// that exists must be a directory (links followed), so that a dangling
// link is never followed into making a directory elsewhere. False when a
// part cannot be made or is no directory.
bool make_directories(const char* path);
