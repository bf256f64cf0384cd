#pragma once

#include <tsk/libtsk.h>

#include <memory>

namespace quenrift {

// What The Sleuth Kit's library opens, closed with its owner.
struct FsCloser {
  void operator()(TSK_FS_INFO* fs) const { tsk_fs_close(fs); }
};
struct FileCloser {
  void operator()(TSK_FS_FILE* file) const { tsk_fs_file_close(file); }
};
using OpenedFs = std::unique_ptr<TSK_FS_INFO, FsCloser>;
using OpenedFile = std::unique_ptr<TSK_FS_FILE, FileCloser>;

}  // namespace quenrift
