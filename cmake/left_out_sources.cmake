# QUENRIFT_LEFT_OUT: the source files the layers of this build do without.
#
# platform/ holds one file per service of the system; where Windows offers a
# service otherwise, X_win32.cpp beside X.cpp stands in for it there. The
# Linux block-device tables and the desktop's URL opener serve only the
# window, which Windows builds do not have.
set(QUENRIFT_LEFT_OUT "")
file(GLOB win32_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*_win32.cpp)
if(WIN32)
  foreach(win32_source IN LISTS win32_sources)
    string(REGEX REPLACE "_win32\\.cpp$" ".cpp" posix_source ${win32_source})
    list(APPEND QUENRIFT_LEFT_OUT ${posix_source})
  endforeach()
  foreach(linux_only block_devices mount_source open_url)
    list(APPEND QUENRIFT_LEFT_OUT ${CMAKE_SOURCE_DIR}/platform/${linux_only}.cpp)
  endforeach()
else()
  list(APPEND QUENRIFT_LEFT_OUT ${win32_sources})
endif()

# Without The Sleuth Kit's library, no file system is read (every reading is
# refused as beyond this build) and only plain images and devices are opened.
if(QUENRIFT_FILE_SYSTEM_READ)
  list(APPEND QUENRIFT_LEFT_OUT ${CMAKE_SOURCE_DIR}/source/file_system_unread.cpp
                                ${CMAKE_SOURCE_DIR}/source/image_layer_unread.cpp
                                ${CMAKE_SOURCE_DIR}/source/partition_table_unread.cpp)
else()
  list(APPEND QUENRIFT_LEFT_OUT ${CMAKE_SOURCE_DIR}/source/file_system_map.cpp
                                ${CMAKE_SOURCE_DIR}/source/file_system_isolated_read.cpp
                                ${CMAKE_SOURCE_DIR}/source/mft_records.cpp
                                ${CMAKE_SOURCE_DIR}/source/tsk_medium_image.cpp
                                ${CMAKE_SOURCE_DIR}/source/image_layer.cpp
                                ${CMAKE_SOURCE_DIR}/source/partition_table.cpp)
endif()

# Without OpenSSL's libcrypto no key is found: encrypted PDFs are checked on
# their structure alone.
if(QUENRIFT_DECRYPTION)
  list(APPEND QUENRIFT_LEFT_OUT ${CMAKE_SOURCE_DIR}/rebuild/pdf_ciphers_unavailable.cpp)
else()
  list(APPEND QUENRIFT_LEFT_OUT ${CMAKE_SOURCE_DIR}/rebuild/pdf_ciphers.cpp)
endif()

# The file of platform/ that serves name on this system.
function(quenrift_platform_source variable name)
  set(win32_source ${CMAKE_SOURCE_DIR}/platform/${name}_win32.cpp)
  if(WIN32 AND EXISTS ${win32_source})
    set(${variable} ${win32_source} PARENT_SCOPE)
  else()
    set(${variable} ${CMAKE_SOURCE_DIR}/platform/${name}.cpp PARENT_SCOPE)
  endif()
endfunction()
