#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "source/volume_geometry.h"

namespace quenrift {

// A FAT32 volume made by mkfs.vfat and mtools, one sector a cluster, on which
// a PDF was written in two pieces around a live file of a kind no carver
// follows, then deleted: what a disk in use looks like after a PDF in a
// folder of other files was removed.
struct SplitPdfVolume {
  std::string image;  // the file's name in the scratch folder
  std::vector<uint8_t> pdf;
  std::vector<uint8_t> liveFile;     // "/blob.xyz", random bytes
  SectorNumber pdfSector = 0;        // where the PDF began
  SectorNumber liveFileSector = 0;   // where the live file begins
  SectorNumber firstFatSector = 0;   // the file allocation tables, both copies (FAT32 only)
  SectorNumber lastFatSector = 0;
};

SplitPdfVolume MakeSplitPdfVolume(const ScratchDir& dir, const std::vector<uint8_t>& pdf);

// The same on ext4, blocks of 4 KiB, files written and deleted by debugfs.
SplitPdfVolume MakeSplitPdfExt4Volume(const ScratchDir& dir, const std::vector<uint8_t>& pdf);

// Edits of an ext volume image (a file in the scratch folder) that The Sleuth
// Kit's library reads badly; debugfs keeps the checksums good, and e2fsck -n
// still calls the volume clean.
// The resize inode's size made 2^62: the library walks it without end, with
// no read of the medium between.
void MakeResizeInodeEndless(const ScratchDir& dir, const std::string& image);
// The live file "/blob.xyz" said to hold 3.5 GiB of data within its inode:
// the library asks for that much memory and fills it.
void MakeLiveFileHungry(const ScratchDir& dir, const std::string& image);

// The same on exFAT, clusters of 4 KiB: the PDF's first clusters lie before
// the live file, the rest after it.
SplitPdfVolume MakeSplitPdfExfatVolume(const ScratchDir& dir, const std::vector<uint8_t>& pdf);

// An NTFS volume "volume.img" in use (mkntfs, ntfscp) on which pdf was written
// between two live files of a kind no carver follows, laid in pieces in
// reverse order (its run list following), then deleted as Windows does.
// Returns the sector at which the PDF begins.
SectorNumber MakeReversedPdfNtfsVolume(const ScratchDir& dir, const std::vector<uint8_t>& pdf, int64_t pieces);

// An NTFS volume "volume.img" in use (mkntfs, ntfscp) on which "note.pdf",
// holding deleted, was written first and the live file liveName after it;
// then note.pdf was deleted as Windows does. Returns where on the image the
// deleted file's first 64 bytes first lie, or -1.
int64_t MakeNtfsVolumeWithADeletedNote(const ScratchDir& dir, const std::vector<uint8_t>& deleted,
                                       const std::string& liveName, const std::vector<uint8_t>& live);

// The sector at which bytes begin on the image, or -1.
SectorNumber SectorHolding(const std::vector<uint8_t>& image, const std::vector<uint8_t>& bytes);

}  // namespace quenrift
