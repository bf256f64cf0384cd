"""Reads where the files of a FAT32 image lie: the ground truth of a scenario.

Only what the benchmark needs: the boot parameters, the first FAT, the short
names of the root directory and each file's cluster chain as sector runs.
"""
import struct


class Fat32Image:
    def __init__(self, path):
        with open(path, "rb") as image:
            boot = image.read(512)
            if boot[82:90] != b"FAT32   ":
                raise ValueError(f"{path} is not a FAT32 volume")
            (self.bytes_per_sector, self.sectors_per_cluster, reserved, fats) = struct.unpack_from("<HBHB", boot, 11)
            small_total, = struct.unpack_from("<H", boot, 19)
            large_total, fat_sectors, self.root_cluster = struct.unpack_from("<II4xI", boot, 32)
            self.total_sectors = small_total or large_total
            self.first_data_sector = reserved + fats * fat_sectors
            image.seek(reserved * self.bytes_per_sector)
            raw_fat = image.read(fat_sectors * self.bytes_per_sector)
        self.fat = [entry & 0x0FFFFFFF for entry in struct.unpack(f"<{len(raw_fat) // 4}I", raw_fat)]
        self.path = path

    @property
    def cluster_bytes(self):
        return self.bytes_per_sector * self.sectors_per_cluster

    def first_sector(self, cluster):
        return self.first_data_sector + (cluster - 2) * self.sectors_per_cluster

    def chain(self, cluster):
        clusters = []
        while 2 <= cluster < 0x0FFFFFF7:
            clusters.append(cluster)
            if len(clusters) > len(self.fat):
                raise ValueError("FAT chain loops")
            cluster = self.fat[cluster]
        return clusters

    def root_files(self):
        """Short name -> (first cluster, size) for every live file of the root."""
        files = {}
        with open(self.path, "rb") as image:
            for cluster in self.chain(self.root_cluster):
                image.seek(self.first_sector(cluster) * self.bytes_per_sector)
                block = image.read(self.cluster_bytes)
                for at in range(0, len(block), 32):
                    entry = block[at:at + 32]
                    if entry[0] == 0x00:
                        return files
                    attributes = entry[11]
                    if entry[0] == 0xE5 or attributes == 0x0F or attributes & 0x18:
                        continue
                    base = entry[0:8].decode("latin-1").rstrip()
                    extension = entry[8:11].decode("latin-1").rstrip()
                    name = base + ("." + extension if extension else "")
                    high, low, size = struct.unpack_from("<H4xHI", entry, 20)
                    files[name] = ((high << 16) | low, size)
        return files

    def sector_runs(self, first_cluster, size):
        """Inclusive [first, last] sector runs that hold the file's bytes."""
        sectors_left = -(-size // self.bytes_per_sector)
        runs = []
        for cluster in self.chain(first_cluster):
            if sectors_left <= 0:
                break
            start = self.first_sector(cluster)
            count = min(self.sectors_per_cluster, sectors_left)
            sectors_left -= count
            if runs and runs[-1][1] + 1 == start:
                runs[-1][1] = start + count - 1
            else:
                runs.append([start, start + count - 1])
        return runs
