# tobrix_unusedcheck: the program linked from every source of src/ at once,
# compiled without optimisation (an inlined call would leave a function's own
# copy unreferenced) and with a section per function, so the linker collects
# each function nothing reaches from main(). cmake/unusedlink.sh writes those
# of our objects to unused.txt; the test UnusedCode.EveryFunctionOfSrcIsCalled
# (cmake/unusedcode_test.cmake) fails on any. A function only tests need
# lives in tests/support.
#
# Included by src/CMakeLists.txt after every subsystem is defined.
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)

set(unused_sources ${CMAKE_CURRENT_SOURCE_DIR}/app/main.cpp ${CMAKE_CURRENT_SOURCE_DIR}/app/extensions.cpp)
set(unused_includes ${CMAKE_CURRENT_SOURCE_DIR}/app ${FBCLIENT_INCLUDE_DIR} ${TOBRIX_GENERATED_DIR})
foreach(sub IN ITEMS db core schema ui refbooks print admin bookings journal shell debts reports exchange)
  get_target_property(sub_sources tobrix_${sub} SOURCES)
  list(APPEND unused_sources ${sub_sources})
  list(APPEND unused_includes ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
  # The libraries' own checks (what the C library has) decide what compiles.
  list(APPEND unused_definitions "$<TARGET_PROPERTY:tobrix_${sub},COMPILE_DEFINITIONS>")
endforeach()

add_executable(tobrix_unusedcheck ${unused_sources})
target_include_directories(tobrix_unusedcheck PRIVATE ${unused_includes})
target_compile_definitions(tobrix_unusedcheck PRIVATE ${unused_definitions})
target_link_libraries(tobrix_unusedcheck PRIVATE Qt6::Core Qt6::Gui Qt6::Network Qt6::Widgets Qt6::PrintSupport
  Qt6::Charts Qt6::Xml SQLite::SQLite3 ${FBCLIENT_LIBRARY} OpenSSL::Crypto PkgConfig::LIBDEFLATE Fontconfig::Fontconfig)
target_compile_options(tobrix_unusedcheck PRIVATE -O0 -g0 -ffunction-sections)
target_link_options(tobrix_unusedcheck PRIVATE -Wl,--gc-sections -Wl,--print-gc-sections)
set_target_properties(tobrix_unusedcheck PROPERTIES
  CXX_LINKER_LAUNCHER "sh;${PROJECT_SOURCE_DIR}/cmake/unusedlink.sh;${CMAKE_BINARY_DIR}/unused.txt")
add_dependencies(tobrix_unusedcheck tobrix_layer_check)
