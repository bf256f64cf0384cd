/*
 * Lets std::unique_ptr end each library object with its own close function, which runs only for a
 * non-null pointer. A file system keeps using its image, and a file its file system, so declare
 * the image first: locals are destroyed in reverse order.
 */
#pragma once

#include <tsk/libtsk.h>

#include <memory>

namespace quenrift {

// What The Sleuth Kit's library opens, closed with its owner.
struct ImgCloser {
  void operator()(TSK_IMG_INFO* image) const { tsk_img_close(image); }
};
struct VsCloser {
  void operator()(TSK_VS_INFO* table) const { tsk_vs_close(table); }
};
struct FsCloser {
  void operator()(TSK_FS_INFO* fs) const { tsk_fs_close(fs); }
};
struct FileCloser {
  void operator()(TSK_FS_FILE* file) const { tsk_fs_file_close(file); }
};
using OpenedImg = std::unique_ptr<TSK_IMG_INFO, ImgCloser>;
using OpenedVs = std::unique_ptr<TSK_VS_INFO, VsCloser>;
using OpenedFs = std::unique_ptr<TSK_FS_INFO, FsCloser>;
using OpenedFile = std::unique_ptr<TSK_FS_FILE, FileCloser>;

}  // namespace quenrift
