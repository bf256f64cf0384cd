#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_identity.h"
#include "support/memory_stream.h"
#include "support/new_file_stream.h"

namespace quenrift {

// Opens a file by the mode table of TNewFileStream; nothing when the open fails.
std::unique_ptr<TNewFileStream> OpenFileStream(const std::string& path, uint16_t mode);

// What a save does when something is at its path already.
enum class ExistingName {
  Keep,     // the save fails with EEXIST and leaves it as it is
  Replace,  // the name is removed (a regular file or a symbolic link, never what
            // another name or the link leads to) and a new file made under it
};

// What a save made.
struct SavedFile {
  int error = 0;          // 0 when every byte was written, or the errno of the failure
  FileIdentity identity;  // the file the save created
  explicit operator bool() const { return error == 0; }
};

// Whether a file that could not be created for this reason (an errno) may be
// created on a later try: only passing shortages are, such as too many open
// files. A taken name, a refused permission or a read-only folder stays so,
// and waiting on them would cost a second for every file.
bool CreateMayPassLater(int error);

// Writes the whole source into a new file at path. Creating is tried again
// for about a second only while the failure may pass (too many open files,
// for example), never for a name that is taken or a folder that refuses. A
// file the save created and could not fill is removed. The source's position
// is restored in every case.
SavedFile SaveStreamToFile(TStream& source, const std::string& path, ExistingName existing = ExistingName::Keep);

// Replaces the file at path, which the caller created earlier (expected), with
// the whole source: written to a new file beside it, then renamed over it,
// and only while path still names that very file. Otherwise, or when writing
// fails, path is left alone and nothing new stays behind.
SavedFile ReplaceOwnFile(TStream& source, const std::string& path, const FileIdentity& expected);

// As ReplaceOwnFile, for a file that must survive a power cut or a kill at any
// moment whole, old or new: the new file is on the disk before it takes the
// name, and the name's change after. With nothing expected, path must name
// nothing yet. beforeRename runs once the new file is written, before it
// takes the name.
SavedFile ReplaceOwnFileDurably(TStream& source, const std::string& path, const std::optional<FileIdentity>& expected,
                                const std::function<void()>& beforeRename = {});

// Removes the file at path that the caller created (created), unless the name
// has come to another file since. True when it was removed.
bool RemoveOwnFile(const std::string& path, const FileIdentity& created);

// Replaces the destination with the whole file, opened for reading with up to
// 11 attempts 100 ms apart. False, leaving the destination untouched, when the
// file cannot be opened or read whole, or holds 2 GiB or more.
bool LoadFileToStream(TStrMemoryStream& destination, const std::string& path);

}  // namespace quenrift
