// Watching what a path names, with the kernel's inotify: the folders along
// the path are watched for the path's names, so a folder renamed,
// re-created or re-pointed (a symbolic link to a folder changed) is seen,
// and a file that is a symbolic link is followed to its target. The caller
// waits on the descriptor and asks what its events mean; nothing here
// knows a window or a message.
#pragma once

#include <map>
#include <string>

// What the events read from the descriptor mean for the path.
enum class PathChange {
  kNone,     // nothing for this path
  kChanged,  // the file's contents or attributes changed; the watches still fit
  kRearm,    // what the path names may have changed: Rearm, then read the file
};

// One watched path. Not thread-safe: one thread arms, reads and stops it.
class PathWatch {
 public:
  PathWatch() = default;
  ~PathWatch() { Stop(); }
  PathWatch(const PathWatch&) = delete;
  PathWatch& operator=(const PathWatch&) = delete;

  // Creates the descriptor, if there is none yet, without watching
  // anything. 0 or the errno.
  int Open();
  // Opens, then watches every folder of `path` as it is now, in place of
  // the folders of an earlier path; a watch that stays is kept, so no event
  // waiting on it is lost. A missing file or folder is no failure: the
  // watch waits for it to appear. EINVAL for an empty path or one that ends
  // in a slash; otherwise 0 or the errno of a folder holding the file that
  // cannot be watched (EACCES, ELOOP, or ENOSPC and EMFILE for the
  // system's limits), the other folders still watched.
  int Watch(const std::string& path);
  // Watches the same path again, on what it names now. 0 or the errno.
  int Rearm() { return Watch(path_); }
  // Reads every event waiting on the descriptor, without blocking, and
  // says what they mean together: kRearm when any asks for it, else
  // kChanged when any concerns the file.
  PathChange Read();
  // Closes the descriptor, which ends every watch.
  void Stop();

  // The descriptor to wait on for reading; -1 when not open.
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
  // inotify watch -> the path's names in its folder, each true when it
  // names the file (or a link on the way to it) rather than a folder.
  std::map<int, std::map<std::string, bool>> names_;
};
