# The longest input each fuzz target takes: what its code looks at, and no
# more, keeps every run quick and the kept corpus small. Sourced by the scripts.
largest_input() {
  case $1 in
    classifier_fuzzer) echo 512 ;;
    boot_probe_fuzzer) echo 16384 ;;
    zlib_fuzzer | ntfs_record_fuzzer) echo 4096 ;;
    carver_fuzzer | pdf_carver_fuzzer | pdf_rebuild_fuzzer) echo 65538 ;;
    *) echo 65536 ;;
  esac
}
