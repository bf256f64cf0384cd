# Fixtures that real tools make (Ghostscript's PDFs, file-system images,
# photos, archives) are kept for one ctest run under a hash of how they were
# made (tests/helpers/tool_output_cache.h): every test case runs in a process
# of its own, and many make the same ones. The first test of every run
# empties the folder, so a run never takes what a tool made in an earlier one.
set(QUENRIFT_FIXTURE_CACHE ${CMAKE_BINARY_DIR}/fixture-cache)
add_test(NAME fixture_cache.emptied COMMAND ${CMAKE_COMMAND} -E rm -rf ${QUENRIFT_FIXTURE_CACHE})
set_tests_properties(fixture_cache.emptied PROPERTIES FIXTURES_SETUP fixture_cache LABELS unit)
# What every GoogleTest case of the Linux build runs with, besides its own.
set(QUENRIFT_TEST_ENVIRONMENT "QUENRIFT_FIXTURE_CACHE=${QUENRIFT_FIXTURE_CACHE}")
set(QUENRIFT_TEST_PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED fixture_cache)
